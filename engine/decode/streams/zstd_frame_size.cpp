#include "decode/streams/zstd_frame_size.h"

#include "io/posix_io.h"
#include "io/range_input.h"
#include "text/byte_count_text.h"

// ZSTD_getFrameHeader and the window's bounds are in the library's
// static-linking-only part.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace marvek {

namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;
// The largest window a frame may have.
constexpr int WindowLogMax = ZSTD_WINDOWLOG_MAX;

// A frame's header, what it says and the same header naming no size.
struct FrameHeader {
    std::vector<unsigned char> NoSize;  // the same header naming no size
    std::size_t Length = 0;             // the bytes of the original header
    std::uint64_t ContentSize = 0;
};

// The most content a frame's `compressed` bytes can hold: a block yields at
// most 128 KiB and takes at least 4 bytes (an RLE block's header and byte).
std::uint64_t MostContent(std::uint64_t compressed) { return (compressed / 4 + 1) * (std::uint64_t{128} << 10); }

// The window descriptor byte of a window of `size` bytes: its exponent
// over 1 KiB and eighths of it more.
unsigned char WindowByte(std::uint64_t size)
{
    int windowLog = 10;
    while (windowLog < WindowLogMax && (std::uint64_t{1} << (windowLog + 1)) <= size) {
        ++windowLog;
    }
    const std::uint64_t base = std::uint64_t{1} << windowLog;
    const std::uint64_t eighths = std::min<std::uint64_t>((size - std::min(size, base)) / (base / 8), 7);
    return static_cast<unsigned char>((windowLog - 10) << 3 | eighths);
}

std::optional<FrameHeader> ReadHeader(int fd, std::uint64_t at, std::uint64_t rangeEnd)
{
    std::array<unsigned char, ZSTD_FRAMEHEADERSIZE_MAX> head{};
    const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(at), head.data(), head.size());
    ZSTD_frameHeader said{};
    if (got < 0 || ZSTD_getFrameHeader(&said, head.data(), static_cast<std::size_t>(got)) != 0 ||
        said.frameType != ZSTD_frame || said.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN) {
        return std::nullopt;
    }
    FrameHeader header;
    header.ContentSize = said.frameContentSize;
    header.Length = said.headerSize;
    // The checksum flag and the dictionary kept. A frame whose window is
    // its content (one segment) gets a window twice the size it names, or
    // the most its bytes can hold (a size that lies high asks for no more
    // memory than the frame could fill); another keeps its window.
    const std::size_t dictionaryBytes = said.dictID == 0 ? 0 : said.dictID < 0x100 ? 1 : said.dictID < 0x10000 ? 2 : 4;
    const unsigned char dictionaryFlag = dictionaryBytes == 4 ? 3 : static_cast<unsigned char>(dictionaryBytes);
    header.NoSize = {0x28, 0xb5, 0x2f, 0xfd, static_cast<unsigned char>((said.checksumFlag != 0 ? 0x04 : 0) | dictionaryFlag)};
    if (said.windowSize == said.frameContentSize) {
        int windowLog = 10;
        const std::uint64_t content = std::min(header.ContentSize, MostContent(rangeEnd - std::min(rangeEnd, at)));
        while (windowLog < WindowLogMax && (std::uint64_t{1} << windowLog) < content * 2) {
            ++windowLog;
        }
        header.NoSize.push_back(static_cast<unsigned char>((windowLog - 10) << 3));
    } else {
        header.NoSize.push_back(WindowByte(said.windowSize));
    }
    for (std::size_t k = 0; k < dictionaryBytes; ++k) {
        header.NoSize.push_back(static_cast<unsigned char>(said.dictID >> (8 * k)));
    }
    return header;
}

// The bytes the frame yields, read with `header` in place of its own;
// nothing when it is damaged, cut short or yields more than `limit`.
std::optional<std::uint64_t> CountContent(int fd, const FrameHeader& header, std::uint64_t dataStart,
                                          std::uint64_t rangeEnd, std::uint64_t limit)
{
    // No window larger than the frame's bytes could fill: a frame that asks
    // for one is refused by the library and keeps its own message.
    int windowLogMax = 10;
    while (windowLogMax < WindowLogMax && (std::uint64_t{1} << windowLogMax) < MostContent(rangeEnd - dataStart) * 2) {
        ++windowLogMax;
    }
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!context || ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, windowLogMax))) {
        return std::nullopt;
    }
    std::vector<unsigned char> output(BufferSize);
    ZSTD_inBuffer in{header.NoSize.data(), header.NoSize.size(), 0};
    std::uint64_t produced = 0;
    RangeInput input(fd, dataStart, rangeEnd - dataStart, BufferSize);
    RangeDecodeResult read;
    for (;;) {
        if (in.pos == in.size && !input.Done()) {
            const std::int64_t got = input.Next(read);
            if (got < 0) {
                return std::nullopt;
            }
            in = ZSTD_inBuffer{input.Data(), static_cast<std::size_t>(got), 0};
        }
        ZSTD_outBuffer out{output.data(), output.size(), 0};
        const std::size_t pending = ZSTD_decompressStream(context.get(), &out, &in);
        if (ZSTD_isError(pending)) {
            return std::nullopt;
        }
        produced += out.pos;
        if (produced > limit) {
            return std::nullopt;
        }
        if (pending == 0) {
            return produced;
        }
        if (in.pos == in.size && input.Done() && out.pos < out.size) {
            return std::nullopt;
        }
    }
}

} // namespace

std::optional<std::string> ZstdFrameSize::Mismatch(int fd, std::uint64_t frameStart, std::uint64_t rangeEnd,
                                                   std::uint64_t limit)
{
    const std::optional<FrameHeader> header = ReadHeader(fd, frameStart, rangeEnd);
    if (!header || frameStart + header->Length > rangeEnd) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> held = CountContent(fd, *header, frameStart + header->Length, rangeEnd, limit);
    if (!held || *held == header->ContentSize) {
        return std::nullopt;
    }
    return "its frame says it holds " + GroupedCount(header->ContentSize) + " bytes, but it holds " +
           GroupedCount(*held);
}

} // namespace marvek
