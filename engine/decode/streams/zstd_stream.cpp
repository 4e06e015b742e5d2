#include "decode/streams/zstd_stream.h"

#include "io/posix_io.h"
#include "io/range_input.h"

#include <zstd.h>

#include <array>

namespace marvek {

namespace {

constexpr std::size_t InputBlock = std::size_t{256} << 10;

bool CancelRequested(const DecodeOptions& options)
{
    return options.Cancel != nullptr && options.Cancel->load(std::memory_order_relaxed);
}

std::optional<std::string> DecodeInto(StreamedContent& stream, int fd, std::uint64_t size, const DecodeOptions& options)
{
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!context) {
        return "zstd cannot start (out of memory)";
    }
    RangeInput input(fd, 0, size, InputBlock);
    RangeDecodeResult read;
    ZSTD_inBuffer in{input.Data(), 0, 0};
    std::size_t pending = 1;  // 0 once a frame is complete and flushed
    for (;;) {
        if (CancelRequested(options)) {
            return "the decoding was cancelled";
        }
        if (in.pos == in.size && !input.Done()) {
            const std::int64_t got = input.Next(read);
            if (got < 0) {
                return read.Message;
            }
            in = ZSTD_inBuffer{input.Data(), static_cast<std::size_t>(got), 0};
        }
        if (in.pos == in.size && input.Done() && pending == 0) {
            return std::nullopt;
        }
        std::size_t room = 0;
        unsigned char* at = stream.Room(room);
        if (at == nullptr) {
            return "the decoding was stopped";
        }
        ZSTD_outBuffer out{at, room, 0};
        pending = ZSTD_decompressStream(context.get(), &out, &in);
        if (ZSTD_isError(pending)) {
            return std::string("the zstd data is damaged: ") + ZSTD_getErrorName(pending);
        }
        stream.Commit(out.pos);
        if (in.pos == in.size && input.Done() && pending != 0 && out.pos < out.size) {
            return "the zstd data is cut short";
        }
    }
}

} // namespace

std::unique_ptr<StreamedContent> ZstdStream::Open(int fd, std::uint64_t size, const DecodeOptions& options)
{
    // The longest frame header (ZSTD_FRAMEHEADERSIZE_MAX, in the library's
    // experimental part).
    std::array<unsigned char, 18> header{};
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
    const DecodeOptions copy = options;
    if (!stream->Start([fd, size, copy](StreamedContent& into) { return DecodeInto(into, fd, size, copy); })) {
        return nullptr;
    }
    return stream;
}

} // namespace marvek
