/*
 * Decodes a whole zstd file into a ContentWriter: the writer is started first, one ZstdDecoder
 * runs over the range from 0 to the file's size, and the result becomes either a failure text or
 * the finished content.
 */
#include "decode/streams/zstd_reader.h"

#include "decode/content_writer.h"
#include "decode/range_outcome.h"
#include "decode/streams/zstd_decoder.h"

#include <string_view>

namespace marvek {

namespace {

using namespace std::string_view_literals;

} // namespace

// A file that opens with a skippable frame is not claimed here, though ZstdDecoder accepts such
// frames.
bool ZstdReader::Bids(const FileHead& head) { return head.StartsWith("\x28\xb5\x2f\xfd"sv); }

std::string ZstdReader::Describe(const FileHead&) { return "zstd"; }

DecodeOutcome ZstdReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    ContentWriter writer(options);
    if (!writer.Start()) {
        return writer.Failure();
    }
    ZstdDecoder decoder;
    // The same limit bounds the decoder and words the TooLong message.
    const RangeDecodeResult result = decoder.Decode(fd, 0, size, options.Limit, writer);
    const RangeOutcome::Texts texts{.Damaged = "the zstd data is damaged: ",
                                    .CutShort = "the zstd data is cut short",
                                    .TooLong = ContentWriter::LimitReason(options.Limit)};
    if (auto failure = RangeOutcome::Failure(result, writer, texts)) {
        return std::move(*failure);
    }
    return writer.Finish({.Kind = ContainerKind::Zstd, .Description = "zstd", .Packing = Compression::Zstd});
}

} // namespace marvek
