/*
 * Finds one file in a zip archive through libarchive and leaves the reader at its entry. The work
 * takes two passes: Choose reads all headers to list the files and settle on one, then OpenAt
 * starts again with a new reader and steps forward to the entry Choose recorded. EntryMethod and
 * Layer ask that reader about its current entry, so they belong after OpenAt.
 */
#include "decode/formats/zip_archive.h"

#include <cstring>
#include <utility>
#include <vector>

namespace marvek {

namespace {

// Prefers the UTF-8 name and falls back to the name as libarchive holds it; an entry with neither
// gets an empty name.
std::string EntryName(struct archive_entry* entry)
{
    const char* name = Archive().entry_pathname_utf8(entry);
    if (name == nullptr) {
        name = Archive().entry_pathname(entry);
    }
    return name != nullptr ? std::string(name) : std::string();
}

bool IsFolder(struct archive_entry* entry, const std::string& name)
{
    return Archive().entry_filetype(entry) == AE_IFDIR || (!name.empty() && name.back() == '/');
}

} // namespace

ZipArchive::ZipArchive(int fd, std::uint64_t size) : Source(fd, size), Reader(nullptr) {}

// Replaces any earlier reader, so that Next begins again at the first entry.
bool ZipArchive::Open(std::string& error)
{
    Reader = ArchiveSource::NewReader(error);
    if (!Reader) {
        return false;
    }
    Archive().read_support_format_zip_seekable(Reader.get());
    return Source.Open(Reader.get(), error);
}

// Null means either the end or a failure, told apart by `error`, which is set only on failure and
// never cleared here. Callers must therefore pass in an empty text.
struct archive_entry* ZipArchive::Next(std::string& error)
{
    struct archive_entry* entry = nullptr;
    const int status = Archive().read_next_header(Reader.get(), &entry);
    if (status == ARCHIVE_EOF) {
        return nullptr;
    }
    // libarchive's codes fall as they get worse, so a mere warning passes and its entry is still
    // used.
    if (status < ARCHIVE_WARN) {
        error = ArchiveSource::ErrorText(Reader.get());
        return nullptr;
    }
    return entry;
}

std::optional<DecodeOutcome> ZipArchive::Choose(const DecodeOptions& options, Choice& choice)
{
    std::string error;
    if (!Open(error)) {
        return DecodeOutcome::Failed("the zip archive is damaged: " + error);
    }
    std::vector<ArchiveMember> members;
    std::vector<std::size_t> entryIndex;
    std::size_t index = 0;
    while (struct archive_entry* entry = Next(error)) {
        const std::string name = EntryName(entry);
        if (!IsFolder(entry, name)) {
            // A size the archive does not give is listed as 0, just like that of an empty file.
            members.push_back({name, Archive().entry_size_is_set(entry) ? static_cast<std::uint64_t>(Archive().entry_size(entry)) : 0});
            // Members leave out folders, while OpenAt counts every entry. For "a/", "a/x" and
            // "a/y" the members are 0 and 1 but their entries are 1 and 2.
            entryIndex.push_back(index);
        }
        ++index;
    }
    if (!error.empty()) {
        return DecodeOutcome::Failed("the zip archive is damaged: " + error);
    }
    if (members.empty()) {
        return DecodeOutcome::Failed("the zip archive holds no file");
    }
    // An only file is taken whatever name the options give.
    std::size_t chosen = 0;
    if (members.size() > 1) {
        if (options.Member.empty()) {
            return DecodeOutcome::ChooseMember(std::move(members));
        }
        std::optional<std::size_t> found;
        // Where names repeat, the first one wins.
        for (std::size_t i = 0; i < members.size() && !found; ++i) {
            if (members[i].Name == options.Member) {
                found = i;
            }
        }
        if (!found) {
            return DecodeOutcome::Failed("the zip archive holds no member " + options.Member + "; it holds " +
                                         DecodeOutcome::MemberListText(members));
        }
        chosen = *found;
    }
    choice = {members[chosen], entryIndex[chosen]};
    return std::nullopt;
}

std::optional<DecodeOutcome> ZipArchive::OpenAt(const Choice& choice)
{
    std::string error;
    if (!Open(error)) {
        return DecodeOutcome::Failed("the zip archive is damaged: " + error);
    }
    struct archive_entry* entry = nullptr;
    // Reads Entry + 1 headers, folders included, so entry 0 takes one read. Running out of entries
    // without an error means the archive now has fewer than Choose saw.
    for (std::size_t i = 0; i <= choice.Entry; ++i) {
        entry = Next(error);
        if (entry == nullptr) {
            return DecodeOutcome::Failed("the zip archive is damaged: " +
                                         (error.empty() ? std::string("it changed while it was read") : error));
        }
    }
    // Checked only for the chosen entry, so encrypted members do not keep others in the archive
    // from being read.
    if (Archive().entry_is_encrypted(entry)) {
        return DecodeOutcome::Failed("the zip member " + choice.Member.Name + " is encrypted");
    }
    return std::nullopt;
}

// The method from the format name libarchive gives the current entry, e.g.
// "ZIP 2.0 (deflation)".
ZipArchive::Method ZipArchive::EntryMethod() const
{
    const char* format = Archive().format_name(Reader.get());
    if (format == nullptr) {
        return {};
    }
    const char* open = std::strchr(format, '(');
    const char* close = open != nullptr ? std::strchr(open, ')') : nullptr;
    if (close == nullptr) {
        return {};
    }
    // The text between the parentheses: "deflation" from "ZIP 2.0 (deflation)", which the table
    // turns into "deflate".
    const std::string method(open + 1, close);
    struct Known {
        const char* Library;
        Method Ours;
    };
    static const Known Methods[] = {
        {"uncompressed", {"stored", Compression::None}}, {"deflation", {"deflate", Compression::Deflate}},
        {"bzip", {"bzip2", Compression::Bzip2}},         {"lzma", {"LZMA", Compression::Lzma}},
        {"xz", {"xz", Compression::Xz}},                 {"zstd", {"zstd", Compression::Zstd}},
    };
    for (const Known& known : Methods) {
        if (method == known.Library) {
            return known.Ours;
        }
    }
    // A method outside the table keeps libarchive's name. Where no name was found above, it stays
    // empty and Layer leaves out the parentheses.
    return {method, Compression::Unknown};
}

DecodedLayer ZipArchive::Layer(const Choice& choice) const
{
    const Method method = EntryMethod();
    return {.Kind = ContainerKind::Zip,
            .Description = "zip member " + choice.Member.Name + (method.Name.empty() ? "" : " (" + method.Name + ")"),
            .Packing = method.Packing,
            .Name = choice.Member.Name};
}

} // namespace marvek
