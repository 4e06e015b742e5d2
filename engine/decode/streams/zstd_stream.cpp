/*
 * Starts a streamed decode of a zstd file once the first frame's header has given a usable size;
 * the stream is created with that size, and the decoding itself is left to a callback given to
 * Start.
 */
#include "decode/streams/zstd_stream.h"

#include "decode/streams/range_stream_decoders.h"
#include "io/posix_io.h"

#include <zstd.h>

#include <array>

namespace marvek {

std::unique_ptr<StreamedContent> ZstdStream::Open(int fd, std::uint64_t size, const DecodeOptions& options)
{
    // The longest frame header (ZSTD_FRAMEHEADERSIZE_MAX, in the library's
    // experimental part).
    std::array<unsigned char, 18> header{};
    // A file shorter than 18 bytes is fine, as the count read is passed on.
    const std::int64_t got = ReadFullAt(fd, 0, header.data(), header.size());
    if (got <= 0) {
        return nullptr;
    }
    const unsigned long long content = ZSTD_getFrameContentSize(header.data(), static_cast<std::size_t>(got));
    if (content == ZSTD_CONTENTSIZE_UNKNOWN || content == ZSTD_CONTENTSIZE_ERROR || content == 0 ||
        content > options.Limit) {
        return nullptr;
    }
    auto stream = std::make_unique<StreamedContent>(
        content, DecodedLayer{.Kind = ContainerKind::Zstd, .Description = "zstd", .Packing = Compression::Zstd});
    // The callback holds its own copy of the options, but just the number of the descriptor, so
    // the file must stay open while it runs.
    const DecodeOptions copy = options;
    if (!stream->Start([fd, size, copy](StreamedContent& into) { return RangeStreamDecoders::Unzstd(into, fd, 0, size, "the zstd data", copy); })) {
        return nullptr;
    }
    return stream;
}

} // namespace marvek
