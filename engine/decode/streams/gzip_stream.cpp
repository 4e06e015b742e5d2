/*
 * Starts streamed inflation of a gzip file once its last four bytes give a usable content size.
 * Null covers each refusal, from a failed read to a stream that does not start.
 */
#include "decode/streams/gzip_stream.h"

#include "decode/streams/range_stream_decoders.h"
#include "io/posix_io.h"

#include <array>

namespace marvek {

namespace {

// The smallest gzip member: a 10-byte header, an empty deflate block and
// the 8-byte trailer.
constexpr std::uint64_t SmallestMember = 20;

} // namespace

std::unique_ptr<StreamedContent> GzipStream::Open(int fd, std::uint64_t size, const DecodeOptions& options)
{
    // This also keeps the subtraction below from wrapping.
    if (size < SmallestMember) {
        return nullptr;
    }
    std::array<unsigned char, 4> trailer{};
    if (ReadFullAt(fd, static_cast<std::int64_t>(size - trailer.size()), trailer.data(), trailer.size()) !=
        static_cast<std::int64_t>(trailer.size())) {
        return nullptr;
    }
    // Low byte first: 00 00 10 00 gives 1,048,576. The top byte is widened before the shift, since
    // as an int a value from 0x80 up would turn negative.
    const std::uint64_t content =
        trailer[0] | trailer[1] << 8 | trailer[2] << 16 | std::uint64_t{trailer[3]} << 24;
    if (content == 0 || content > options.Limit) {
        return nullptr;
    }
    auto stream = std::make_unique<StreamedContent>(
        content, DecodedLayer{.Kind = ContainerKind::Gzip, .Description = "gzip", .Packing = Compression::Gzip});
    // The callback holds its own options instead of the caller's reference.
    const DecodeOptions copy = options;
    if (!stream->Start([fd, size, copy](StreamedContent& into) { return RangeStreamDecoders::Inflate(into, fd, 0, size, 15 + 16, "the gzip data", copy); })) {
        return nullptr;
    }
    return stream;
}

} // namespace marvek
