/*
 * Runs zlib or libzstd over a byte range of a file and puts the output straight into a
 * StreamedContent's blocks. Each round checks for a cancel, refills the input once the library has
 * used it up, takes space from Room, decodes into it and hands the count to Commit. Room may block
 * while the ring is full, so the calls belong on the stream's decoder thread. Success needs the
 * compressed data to end where the range does; comparing the decoded size is left to the stream.
 */
#include "decode/streams/range_stream_decoders.h"

#include "decode/streams/zstd_frame_size.h"
#include "io/range_input.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace marvek {

namespace {

constexpr std::size_t InputBlock = std::size_t{256} << 10;

// A null Cancel means that the decoding cannot be cancelled.
bool CancelRequested(const DecodeOptions& options)
{
    return options.Cancel != nullptr && options.Cancel->load(std::memory_order_relaxed);
}

} // namespace

std::optional<std::string> RangeStreamDecoders::Inflate(StreamedContent& stream, int fd, std::uint64_t offset,
                                                        std::uint64_t count, int windowBits, const std::string& what,
                                                        const DecodeOptions& options)
{
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) {
        return "zlib cannot start (out of memory)";
    }
    // Made only after inflateInit2 has succeeded, so that each return below frees zlib's state.
    const std::unique_ptr<z_stream, decltype(&inflateEnd)> owner(&z, &inflateEnd);
    RangeInput input(fd, offset, count, InputBlock);
    RangeDecodeResult read;
    for (;;) {
        if (CancelRequested(options)) {
            return "the decoding was cancelled";
        }
        if (z.avail_in == 0 && !input.Done()) {
            const std::int64_t got = input.Next(read);
            if (got < 0) {
                return read.Message;
            }
            z.next_in = const_cast<unsigned char*>(input.Data());
            z.avail_in = static_cast<uInt>(got);
        }
        std::size_t room = 0;
        unsigned char* at = stream.Room(room);
        // Null also follows an excess; Commit has noted that reason by then, and it is kept over
        // this one.
        if (at == nullptr) {
            return "the decoding was stopped";
        }
        room = std::min<std::size_t>(room, std::numeric_limits<uInt>::max());
        z.next_out = at;
        z.avail_out = static_cast<uInt>(room);
        const int status = inflate(&z, Z_NO_FLUSH);
        // Committed before the status is looked at, so that bytes coming with the end or an error
        // count too. With 4096 bytes offered and avail_out left at 1000, 3096 are committed.
        stream.Commit(room - z.avail_out);
        if (status == Z_STREAM_END) {
            // Input zlib has not used and input not yet read both count, so a second gzip member
            // ends up here as well.
            return z.avail_in == 0 && input.Done() ? std::nullopt : std::optional<std::string>("bytes follow " + what);
        }
        // Z_BUF_ERROR only says that no progress was possible, which is no failure while more
        // input can be read. A request for a preset dictionary counts as damage.
        if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0 && !input.Done())) {
            return what + " is damaged: " + (z.msg != nullptr ? z.msg : "zlib error");
        }
        // Space left in the output shows that zlib holds nothing back. With avail_out at 0 more
        // may come, so another round is made.
        if (z.avail_in == 0 && input.Done() && z.avail_out != 0) {
            return what + " is cut short";
        }
    }
}

std::optional<std::string> RangeStreamDecoders::Unzstd(StreamedContent& stream, int fd, std::uint64_t offset,
                                                       std::uint64_t count, const std::string& what,
                                                       const DecodeOptions& options)
{
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!context) {
        return "zstd cannot start (out of memory)";
    }
    RangeInput input(fd, offset, count, InputBlock);
    RangeDecodeResult read;
    ZSTD_inBuffer in{input.Data(), 0, 0};
    // Starting at 1 keeps an empty range from passing as a finished frame.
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
        // When pending is 0 but input remains, the loop goes on and decodes the next frame into
        // the same stream.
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
            // The frame size check's message is preferred, with zstd's own error name where it has
            // none. The failed call's output is not committed.
            return what + " is damaged: " +
                   ZstdFrameSize::Mismatch(fd, offset, offset + count, options.Limit).value_or(ZSTD_getErrorName(pending));
        }
        stream.Commit(out.pos);
        // A full output may hide more inside zstd, so only one with space left shows that the
        // frame is unfinished.
        if (in.pos == in.size && input.Done() && pending != 0 && out.pos < out.size) {
            return what + " is cut short";
        }
    }
}

} // namespace marvek
