/*
 * Loads libarchive at run time, once per process, and keeps its entry points in a shared table.
 * Get does the loading and reports a failure; Archive hands out the table without any check, so a
 * successful Get has to come first.
 */
#include "decode/streams/archive_library.h"

#include "io/posix_io.h"

#include <mutex>
#include <type_traits>

namespace marvek {

namespace {

// Debian 12's libarchive (package libarchive13).
constexpr const char* LibraryName = "libarchive.so.13";

ArchiveLibrary Library;
std::string LoadFailure;
bool Loaded = false;

} // namespace

const ArchiveLibrary* ArchiveLibrary::Get(std::string& error)
{
    static std::once_flag once;
    // Runs once even when several threads call, and the others wait until it is done. A failed
    // load is remembered and not tried again, so later calls get the same reason.
    std::call_once(once, [] {
        void* handle = LoadSharedLibrary(LibraryName, LoadFailure);
        if (handle == nullptr) {
            return;
        }
        // Filled locally and copied only when complete, so that Library keeps its null pointers
        // rather than a partial set.
        ArchiveLibrary lib;
        bool complete = true;
        auto Load = [&](auto& call, const char* name) {
            // The cast target is the member's own pointer type; decltype of the reference
            // parameter has to lose its reference first.
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(FindSymbol(handle, name));
            // Only the first missing name is recorded, though the remaining lookups still run.
            if (call == nullptr && complete) {
                complete = false;
                LoadFailure = std::string(LibraryName) + " lacks " + name;
            }
        };
        Load(lib.entry_filetype, "archive_entry_filetype");
        Load(lib.entry_is_encrypted, "archive_entry_is_encrypted");
        Load(lib.entry_pathname, "archive_entry_pathname");
        Load(lib.entry_pathname_utf8, "archive_entry_pathname_utf8");
        Load(lib.entry_size, "archive_entry_size");
        Load(lib.entry_size_is_set, "archive_entry_size_is_set");
        Load(lib.error_number, "archive_errno");
        Load(lib.error_string, "archive_error_string");
        Load(lib.format_name, "archive_format_name");
        Load(lib.read_append_filter, "archive_read_append_filter");
        Load(lib.read_data_block, "archive_read_data_block");
        Load(lib.read_free, "archive_read_free");
        Load(lib.read_new, "archive_read_new");
        Load(lib.read_next_header, "archive_read_next_header");
        Load(lib.read_open1, "archive_read_open1");
        Load(lib.read_set_callback_data, "archive_read_set_callback_data");
        Load(lib.read_set_read_callback, "archive_read_set_read_callback");
        Load(lib.read_set_seek_callback, "archive_read_set_seek_callback");
        Load(lib.read_set_skip_callback, "archive_read_set_skip_callback");
        Load(lib.read_support_format_empty, "archive_read_support_format_empty");
        Load(lib.read_support_format_raw, "archive_read_support_format_raw");
        Load(lib.read_support_format_zip_seekable, "archive_read_support_format_zip_seekable");
        Load(lib.set_error, "archive_set_error");
        if (complete) {
            Library = lib;
            Loaded = true;
        }
    });
    if (!Loaded) {
        error = "libarchive cannot be loaded: " + LoadFailure;
        return nullptr;
    }
    return &Library;
}

// Before a successful Get the pointers in the table are null, and calling through one is
// undefined.
const ArchiveLibrary& Archive() { return Library; }

} // namespace marvek
