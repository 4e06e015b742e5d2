/*
 * Decodes a range of zstd frames block by block and passes the output to a ContentWriter. Each
 * pass of Decode checks for cancelling, refills the input once it is used up, decompresses into
 * Output and appends the result; the status tells why the loop ended. Context and Output are kept
 * between calls, so one ZstdDecoder can run only one Decode at a time.
 */
#include "decode/streams/zstd_decoder.h"

#include "decode/range_outcome.h"
#include "decode/streams/zstd_frame_size.h"
#include "io/posix_io.h"
#include "io/range_input.h"

#include <zstd.h>

#include <algorithm>
#include <cerrno>

namespace marvek {

namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;

// Whether a zstd frame or a skippable frame starts at `offset`.
bool FrameFollows(int fd, std::uint64_t offset)
{
    unsigned char magic[4];
    if (ReadFullAt(fd, static_cast<std::int64_t>(offset), magic, sizeof magic) != sizeof magic) {
        return false;
    }
    const bool frame = magic[0] == 0x28 && magic[1] == 0xb5 && magic[2] == 0x2f && magic[3] == 0xfd;
    // The low four bits of the first byte are free in a skippable frame, so 0x50 to 0x5f all
    // match.
    const bool skippable = (magic[0] & 0xf0) == 0x50 && magic[1] == 0x2a && magic[2] == 0x4d && magic[3] == 0x18;
    return frame || skippable;
}

} // namespace

// A failed allocation leaves Context null, which Decode reports as its result; the constructor
// does not throw for it.
ZstdDecoder::ZstdDecoder() : Context(ZSTD_createDCtx()) {}

ZstdDecoder::~ZstdDecoder() { ZSTD_freeDCtx(Context); }

RangeDecodeResult ZstdDecoder::Decode(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t maxOutput,
                                      ContentWriter& writer)
{
    using End = RangeDecodeResult::End;
    RangeDecodeResult result;
    if (Context == nullptr) {
        result.Status = End::Damaged;
        result.Message = "zstd cannot start (out of memory)";
        return result;
    }
    // The previous range may have ended in the middle of a frame; the reset drops that state but
    // keeps the context's memory for reuse.
    ZSTD_DCtx_reset(Context, ZSTD_reset_session_only);
    if (Output.empty()) {
        Output.resize(BufferSize);
    }
    RangeInput input(fd, offset, length, BufferSize);
    ZSTD_inBuffer in{input.Data(), 0, 0};
    // What the last call said: 0 once a frame is complete and flushed.
    std::size_t pending = 1;
    std::uint64_t frameStart = 0;  // in the range
    for (;;) {
        if (writer.CancelRequested()) {
            result.Status = End::WriterStopped;
            return result;
        }
        if (in.pos == in.size && !input.Done()) {
            const std::int64_t got = input.Next(result);
            if (got < 0) {
                return result;
            }
            in = ZSTD_inBuffer{input.Data(), static_cast<std::size_t>(got), 0};
        }
        const bool inputDone = in.pos == in.size && input.Done();
        // `pending` starts at 1, so a range without a single byte is not taken for complete.
        if (inputDone && pending == 0) {
            result.Status = End::Complete;
            result.Consumed = input.BytesRead();
            return result;
        }
        ZSTD_outBuffer out{Output.data(), Output.size(), 0};
        pending = ZSTD_decompressStream(Context, &out, &in);
        if (ZSTD_isError(pending)) {
            result.Status = End::Damaged;
            // Mismatch decodes the failed frame a second time to see whether only its stated size
            // is wrong; if it has no answer, the library's own error name is used.
            result.Message = ZstdFrameSize::Mismatch(fd, offset + frameStart, offset + length, maxOutput)
                                 .value_or(ZSTD_getErrorName(pending));
            return result;
        }
        if (pending == 0 && (in.pos < in.size || !input.Done())) {
            // A frame ended and more follows: another frame, or stray bytes.
            const std::uint64_t frameEnd = input.BytesRead() - (in.size - in.pos);
            // `frameEnd` leaves out bytes read but not yet decoded: with 1,000,000 read and 400
            // unused, the frame ended at 999,600 in the range.
            if (!FrameFollows(fd, offset + frameEnd)) {
                result.Status = End::Stray;
                result.Consumed = frameEnd;
                result.Message = RangeOutcome::StrayBytes("zstd", offset + frameEnd, input.RangeLength() - frameEnd);
                return result;
            }
            frameStart = frameEnd;
        }
        if (out.pos > 0) {
            // Compared with the room left, as Produced never exceeds `maxOutput` and the
            // subtraction cannot wrap. With a limit of 100 and 90 produced, 11 more bytes end the
            // decoding and none of the 11 are appended.
            if (out.pos > maxOutput - result.Produced) {
                result.Status = End::TooLong;
                return result;
            }
            result.Produced += out.pos;
            if (!writer.Append(Output.data(), out.pos)) {
                result.Status = End::WriterStopped;
                return result;
            }
        }
        // All input taken, a frame still open and nothing more to flush.
        if (in.pos == in.size && input.Done() && pending != 0 && out.pos < out.size) {
            // A full output buffer would not prove this, since the decoder may still hold decoded
            // bytes; the loop then goes round again without new input to flush them.
            result.Status = End::CutShort;
            return result;
        }
    }
}

} // namespace marvek
