#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>

namespace marvek {

// libarchive's calls, loaded the first time a zip archive or an xz, bzip2,
// zstd or LZ4 stream needs them: the library and what it pulls in (libxml2,
// ICU) take milliseconds to load, which every run would pay otherwise, raw
// files included.
struct ArchiveLibrary {
    decltype(&::archive_entry_filetype) entry_filetype = nullptr;
    decltype(&::archive_entry_is_encrypted) entry_is_encrypted = nullptr;
    decltype(&::archive_entry_pathname) entry_pathname = nullptr;
    decltype(&::archive_entry_pathname_utf8) entry_pathname_utf8 = nullptr;
    decltype(&::archive_entry_size) entry_size = nullptr;
    decltype(&::archive_entry_size_is_set) entry_size_is_set = nullptr;
    decltype(&::archive_errno) error_number = nullptr;
    decltype(&::archive_error_string) error_string = nullptr;
    decltype(&::archive_format_name) format_name = nullptr;
    decltype(&::archive_read_append_filter) read_append_filter = nullptr;
    decltype(&::archive_read_data_block) read_data_block = nullptr;
    decltype(&::archive_read_free) read_free = nullptr;
    decltype(&::archive_read_new) read_new = nullptr;
    decltype(&::archive_read_next_header) read_next_header = nullptr;
    decltype(&::archive_read_open1) read_open1 = nullptr;
    decltype(&::archive_read_set_callback_data) read_set_callback_data = nullptr;
    decltype(&::archive_read_set_read_callback) read_set_read_callback = nullptr;
    decltype(&::archive_read_set_seek_callback) read_set_seek_callback = nullptr;
    decltype(&::archive_read_set_skip_callback) read_set_skip_callback = nullptr;
    decltype(&::archive_read_support_format_empty) read_support_format_empty = nullptr;
    decltype(&::archive_read_support_format_raw) read_support_format_raw = nullptr;
    decltype(&::archive_read_support_format_zip_seekable) read_support_format_zip_seekable = nullptr;
    decltype(&::archive_set_error) set_error = nullptr;

    // The loaded library, or null with the reason in `error` when it cannot
    // be loaded. Loads it once; safe from several threads.
    static const ArchiveLibrary* Get(std::string& error);
};

// The library, once Get has loaded it: for the calls that follow a reader
// made by ArchiveSource::NewReader.
const ArchiveLibrary& Archive();

} // namespace marvek
