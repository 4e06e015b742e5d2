#include "decode/streams/stream_reader.h"

#include "decode/streams/archive_source.h"
#include "decode/streams/zstd_decoder.h"

namespace marvek {

namespace {

int FilterCode(StreamReader::Filter filter)
{
    switch (filter) {
    case StreamReader::Filter::Zstd:
        return ARCHIVE_FILTER_ZSTD;
    case StreamReader::Filter::Xz:
        return ARCHIVE_FILTER_XZ;
    case StreamReader::Filter::Bzip2:
        return ARCHIVE_FILTER_BZIP2;
    case StreamReader::Filter::Lz4:
        return ARCHIVE_FILTER_LZ4;
    }
    return ARCHIVE_FILTER_NONE;
}

} // namespace

std::string StreamReader::Name(Filter filter)
{
    switch (filter) {
    case Filter::Zstd:
        return "zstd";
    case Filter::Xz:
        return "xz";
    case Filter::Bzip2:
        return "bzip2";
    case Filter::Lz4:
        return "LZ4 frame";
    }
    return "stream";
}

DecodeOutcome StreamReader::Decode(int fd, std::uint64_t size, Filter filter, const DecodeOptions& options)
{
    // zstd goes straight to libzstd, which checks the frames' checksums,
    // streamed through fixed buffers: no copy in between. Its failures are
    // named from libzstd's own message.
    if (filter == Filter::Zstd) {
        ContentWriter writer(options);
        if (!writer.Start()) {
            return writer.Failure();
        }
        ZstdDecoder decoder;
        const RangeDecodeResult result = decoder.Decode(fd, 0, size, options.Limit, writer);
        switch (result.Status) {
        case RangeDecodeResult::End::Complete: return writer.Finish(Name(filter));
        case RangeDecodeResult::End::Damaged: return DecodeOutcome::Failed("the zstd data is damaged: " + result.Message);
        case RangeDecodeResult::End::CutShort: return DecodeOutcome::Failed("the zstd data is cut short");
        case RangeDecodeResult::End::TooLong: return DecodeOutcome::Failed(ContentWriter::LimitReason(options.Limit));
        case RangeDecodeResult::End::ReadFailed: return DecodeOutcome::Failed(result.Message);
        case RangeDecodeResult::End::WriterStopped: return writer.Failure();
        }
    }
    const std::string damaged = "the " + Name(filter) + " data is damaged: ";
    ArchiveSource source(fd, size);
    std::string problem;
    ArchiveSource::Reader reader = ArchiveSource::NewReader(problem);
    if (!reader) {
        return DecodeOutcome::Failed("cannot unpack " + Name(filter) + ": " + problem);
    }
    // Exactly this one filter, without bidding: a stream inside the stream
    // is left to the next layer, so that every layer is counted and named.
    // The raw format takes any output of one byte or more, the empty one a
    // stream that yields nothing.
    if (Archive().read_append_filter(reader.get(), FilterCode(filter)) != ARCHIVE_OK ||
        Archive().read_support_format_raw(reader.get()) != ARCHIVE_OK ||
        Archive().read_support_format_empty(reader.get()) != ARCHIVE_OK) {
        return DecodeOutcome::Failed("cannot unpack " + Name(filter) + ": " + ArchiveSource::ErrorText(reader.get()));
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
    struct archive_entry* entry = nullptr;
    const int status = Archive().read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) {
        return writer.Finish(Name(filter));
    }
    if (status < ARCHIVE_WARN) {
        return DecodeOutcome::Failed(damaged + ArchiveSource::ErrorText(reader.get()));
    }
    switch (ArchiveSource::CopyData(reader.get(), writer, error)) {
    case ArchiveSource::CopyEnd::Complete:
        return writer.Finish(Name(filter));
    case ArchiveSource::CopyEnd::LibraryError:
        return DecodeOutcome::Failed(damaged + error);
    case ArchiveSource::CopyEnd::WriterStopped:
        break;
    }
    return writer.Failure();
}

} // namespace marvek
