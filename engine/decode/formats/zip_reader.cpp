#include "decode/formats/zip_reader.h"

#include "decode/content_writer.h"
#include "decode/range_outcome.h"
#include "decode/streams/archive_source.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace marvek {

namespace {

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

// The compression method as users know it and as data, from the format
// name libarchive gives the current entry, e.g. "ZIP 2.0 (deflation)".
struct Method {
    std::string Name;
    Compression Packing = Compression::Unknown;
};

Method MethodOf(struct archive* reader)
{
    const char* format = Archive().format_name(reader);
    if (format == nullptr) {
        return {};
    }
    const char* open = std::strchr(format, '(');
    const char* close = open != nullptr ? std::strchr(open, ')') : nullptr;
    if (close == nullptr) {
        return {};
    }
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
    return {method, Compression::Unknown};
}

class ZipArchive {
public:
    ZipArchive(int fd, std::uint64_t size) : Source(fd, size) {}

    // Opens the archive afresh, at its first entry. False with `error`.
    bool Open(std::string& error)
    {
        Reader = ArchiveSource::NewReader(error);
        if (!Reader) {
            return false;
        }
        // The seekable reader follows the central directory, which holds the
        // sizes that data descriptors leave out of local headers.
        Archive().read_support_format_zip_seekable(Reader.get());
        return Source.Open(Reader.get(), error);
    }

    // The next entry, or null at the end or on an error (then `error` is set).
    struct archive_entry* Next(std::string& error)
    {
        struct archive_entry* entry = nullptr;
        const int status = Archive().read_next_header(Reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            return nullptr;
        }
        if (status < ARCHIVE_WARN) {
            error = ArchiveSource::ErrorText(Reader.get());
            return nullptr;
        }
        return entry;
    }

    struct archive* Get() const { return Reader.get(); }

private:
    ArchiveSource Source;
    ArchiveSource::Reader Reader;
};

} // namespace

bool ZipReader::Bids(const FileHead& head)
{
    return head.StartsWith(std::string_view("PK\x03\x04", 4)) || head.StartsWith(std::string_view("PK\x05\x06", 4));
}

std::string ZipReader::Describe(const FileHead&) { return "zip archive"; }

DecodeOutcome ZipReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    ZipArchive archive(fd, size);
    std::string error;
    if (!archive.Open(error)) {
        return DecodeOutcome::Failed("the zip archive is damaged: " + error);
    }
    // First the list of members, then the chosen one's data in a new pass.
    std::vector<ArchiveMember> members;
    std::vector<std::size_t> entryIndex;
    std::size_t index = 0;
    while (struct archive_entry* entry = archive.Next(error)) {
        const std::string name = EntryName(entry);
        if (!IsFolder(entry, name)) {
            members.push_back({name, Archive().entry_size_is_set(entry) ? static_cast<std::uint64_t>(Archive().entry_size(entry)) : 0});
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
    std::size_t chosen = 0;
    if (members.size() > 1) {
        if (options.Member.empty()) {
            return DecodeOutcome::ChooseMember(std::move(members));
        }
        std::optional<std::size_t> found;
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
    const ArchiveMember& member = members[chosen];

    ContentWriter writer(options);
    if (!writer.WithinLimit(member.Size) || !writer.Start()) {
        return writer.Failure();
    }
    if (!archive.Open(error)) {
        return DecodeOutcome::Failed("the zip archive is damaged: " + error);
    }
    struct archive_entry* entry = nullptr;
    for (std::size_t i = 0; i <= entryIndex[chosen]; ++i) {
        entry = archive.Next(error);
        if (entry == nullptr) {
            return DecodeOutcome::Failed("the zip archive is damaged: " +
                                         (error.empty() ? std::string("it changed while it was read") : error));
        }
    }
    if (Archive().entry_is_encrypted(entry)) {
        return DecodeOutcome::Failed("the zip member " + member.Name + " is encrypted");
    }
    const Method method = MethodOf(archive.Get());
    const RangeDecodeResult copied = ArchiveSource::CopyData(archive.Get(), writer);
    if (auto failure = RangeOutcome::Failure(copied, writer, {.Damaged = "the zip member " + member.Name + " is damaged: "})) {
        return std::move(*failure);
    }
    return writer.Finish({.Kind = ContainerKind::Zip,
                          .Description = "zip member " + member.Name + (method.Name.empty() ? "" : " (" + method.Name + ")"),
                          .Packing = method.Packing,
                          .Name = member.Name});
}

} // namespace marvek
