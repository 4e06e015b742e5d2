#include "decode/streams/stream_reader.h"

#include "decode/range_outcome.h"
#include "decode/streams/archive_source.h"

#include <cstring>
#include <string_view>

namespace marvek {

namespace {

using namespace std::string_view_literals;

int FilterCode(ContainerKind kind)
{
    switch (kind) {
    case ContainerKind::Xz: return ARCHIVE_FILTER_XZ;
    case ContainerKind::Bzip2: return ARCHIVE_FILTER_BZIP2;
    case ContainerKind::Lz4: return ARCHIVE_FILTER_LZ4;
    default: return ARCHIVE_FILTER_NONE;
    }
}

Compression PackingOf(ContainerKind kind)
{
    switch (kind) {
    case ContainerKind::Xz: return Compression::Xz;
    case ContainerKind::Bzip2: return Compression::Bzip2;
    case ContainerKind::Lz4: return Compression::Lz4;
    default: return Compression::Unknown;
    }
}

} // namespace

std::string StreamReader::Name(ContainerKind kind)
{
    switch (kind) {
    case ContainerKind::Xz: return "xz";
    case ContainerKind::Bzip2: return "bzip2";
    case ContainerKind::Lz4: return "LZ4 frame";
    default: return "stream";
    }
}

bool StreamReader::BidsAs(ContainerKind kind, const FileHead& head)
{
    switch (kind) {
    case ContainerKind::Xz: return head.StartsWith("\xfd" "7zXZ\0"sv);
    case ContainerKind::Bzip2: {
        // "BZh", the block size digit, then a block or the end of the stream.
        const auto& bytes = head.Bytes;
        return bytes.size() >= 10 && head.StartsWith("BZh"sv) && bytes[3] >= '1' && bytes[3] <= '9' &&
               (std::memcmp(bytes.data() + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
                std::memcmp(bytes.data() + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0);
    }
    case ContainerKind::Lz4: return head.StartsWith("\x04\x22\x4d\x18"sv);
    default: return false;
    }
}

DecodeOutcome StreamReader::DecodeAs(ContainerKind kind, int fd, std::uint64_t size, const DecodeOptions& options)
{
    const std::string name = Name(kind);
    const std::string damaged = "the " + name + " data is damaged: ";
    ArchiveSource source(fd, size);
    std::string problem;
    ArchiveSource::Reader reader = ArchiveSource::NewReader(problem);
    if (!reader) {
        return DecodeOutcome::Failed("cannot unpack " + name + ": " + problem);
    }
    // Exactly this one filter, without bidding: a stream inside the stream
    // is left to the next layer, so that every layer is counted and named.
    // The raw format takes any output of one byte or more, the empty one a
    // stream that yields nothing.
    if (Archive().read_append_filter(reader.get(), FilterCode(kind)) != ARCHIVE_OK ||
        Archive().read_support_format_raw(reader.get()) != ARCHIVE_OK ||
        Archive().read_support_format_empty(reader.get()) != ARCHIVE_OK) {
        return DecodeOutcome::Failed("cannot unpack " + name + ": " + ArchiveSource::ErrorText(reader.get()));
    }
    std::string error;
    if (!source.Open(reader.get(), error)) {
        return DecodeOutcome::Failed(damaged + error);
    }
    // A stream that fails before its first byte of output looks empty to
    // the format bidders; the filter's message is then still there.
    if (Archive().error_number(reader.get()) != 0 || Archive().error_string(reader.get()) != nullptr) {
        return DecodeOutcome::Failed(damaged + ArchiveSource::ErrorText(reader.get()));
    }
    ContentWriter writer(options);
    if (!writer.Start()) {
        return writer.Failure();
    }
    const DecodedLayer layer{.Kind = kind, .Description = name, .Packing = PackingOf(kind)};
    struct archive_entry* entry = nullptr;
    const int status = Archive().read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) {
        return writer.Finish(layer);
    }
    if (status < ARCHIVE_WARN) {
        return DecodeOutcome::Failed(damaged + ArchiveSource::ErrorText(reader.get()));
    }
    if (auto failure = RangeOutcome::Failure(ArchiveSource::CopyData(reader.get(), writer), writer, {.Damaged = damaged})) {
        return std::move(*failure);
    }
    return writer.Finish(layer);
}

} // namespace marvek
