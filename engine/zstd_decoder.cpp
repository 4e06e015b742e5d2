/*
 * Feeds file bytes to libzstd's streaming decoder in one of two ways: piecewise into a
 * ContentWriter, with a named outcome, or straight into the caller's memory with a plain yes or
 * no. Both share the context and the input buffer, so one object can serve one decode at a time,
 * and both start by resetting the session. The return value of the last decoder call carries the
 * key state: 0 means that a frame has just ended and is fully flushed. StatedSize needs no context
 * and looks at the first frame header alone.
 */
#include "zstd_decoder.h"

#include "posix_io.h"

#include <zstd.h>

#include <algorithm>
#include <cerrno>

namespace marvek {

namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;

} // namespace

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
    // An earlier call may have stopped in the middle of a frame, after a cancel or an error;
    // without the reset its leftover state would be applied to this range.
    ZSTD_DCtx_reset(Context, ZSTD_reset_session_only);
    if (Input.empty()) {
        Input.resize(BufferSize);
        Output.resize(BufferSize);
    }
    ZSTD_inBuffer in{Input.data(), 0, 0};
    std::uint64_t read = 0;
    // What the last call said: 0 once a frame is complete and flushed.
    std::size_t pending = 1;
    for (;;) {
        if (writer.CancelRequested()) {
            result.Status = End::WriterStopped;
            return result;
        }
        // Refill after the decoder has taken the whole buffer, since replacing it earlier would
        // drop bytes.
        if (in.pos == in.size && read < length) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(Input.size(), length - read));
            const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(offset + read), Input.data(), want);
            if (got < 0) {
                result.Status = End::ReadFailed;
                result.Message = "cannot read the file: " + SystemReason(errno);
                return result;
            }
            // The file ends before the range does. Shrinking the range to what was read lets the
            // checks below decide between Complete and CutShort.
            if (got == 0) {
                length = read;
            }
            read += static_cast<std::uint64_t>(got);
            in = ZSTD_inBuffer{Input.data(), static_cast<std::size_t>(got), 0};
        }
        const bool inputDone = in.pos == in.size && read >= length;
        // Input may run out exactly at a frame's end. A following frame makes `pending` nonzero
        // again, so a cut second frame is not taken for success.
        if (inputDone && pending == 0) {
            result.Status = End::Complete;
            result.Consumed = read;
            return result;
        }
        ZSTD_outBuffer out{Output.data(), Output.size(), 0};
        pending = ZSTD_decompressStream(Context, &out, &in);
        if (ZSTD_isError(pending)) {
            result.Status = End::Damaged;
            result.Message = ZSTD_getErrorName(pending);
            return result;
        }
        if (out.pos > 0) {
            // Checked before the append, so the writer never gets a block that crosses the limit:
            // with a limit of 100 and 90 produced, a block of 20 exceeds the 10 left and is
            // dropped whole.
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
        if (in.pos == in.size && read >= length && pending != 0 && out.pos < out.size) {
            // A full output buffer would prove nothing, as decoded bytes may still wait in the
            // context; the loop then goes round again without new input.
            result.Status = End::CutShort;
            return result;
        }
    }
}

std::optional<std::uint64_t> ZstdDecoder::StatedSize(int fd, std::uint64_t length)
{
    unsigned char header[18];  // the longest frame header
    const std::int64_t got =
        ReadFullAt(fd, 0, header, static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof header)));
    if (got <= 0) {
        return std::nullopt;
    }
    const unsigned long long size = ZSTD_getFrameContentSize(header, static_cast<std::size_t>(got));
    // Both values are distinct from 0, which is a real size.
    if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR) {
        return std::nullopt;
    }
    return size;
}

bool ZstdDecoder::DecodeWhole(int fd, std::uint64_t length, unsigned char* out, std::size_t room)
{
    if (Context == nullptr) {
        return false;
    }
    ZSTD_DCtx_reset(Context, ZSTD_reset_session_only);
    if (Input.empty()) {
        Input.resize(BufferSize);
    }
    ZSTD_outBuffer output{out, room, 0};
    std::uint64_t read = 0;
    std::size_t pending = 1;
    while (read < length) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(Input.size(), length - read));
        const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(read), Input.data(), want);
        if (got <= 0) {
            return false;
        }
        read += static_cast<std::uint64_t>(got);
        ZSTD_inBuffer in{Input.data(), static_cast<std::size_t>(got), 0};
        while (in.pos < in.size) {
            const std::size_t before = output.pos;
            const std::size_t taken = in.pos;
            pending = ZSTD_decompressStream(Context, &output, &in);
            // No progress on either side means that `out` is full while input remains; without
            // this test the loop would not end.
            if (ZSTD_isError(pending) || (output.pos == before && in.pos == taken)) {
                return false;
            }
        }
    }
    // A file of length 0 fails here too, because `pending` still holds its starting 1.
    return pending == 0 && output.pos == room;
}

} // namespace marvek
