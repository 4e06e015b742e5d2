/*
 * Inflates one zlib or gzip stream by pulling file bytes in pieces of up to 1 MiB and handing what
 * comes out to a ContentWriter. Each turn of the loop asks for cancellation, refills the input
 * once zlib has used it up, inflates into one reused output buffer, counts and stores the bytes,
 * and then reads zlib's status for a reason to stop. How it ended goes back in a
 * RangeDecodeResult.
 */
#include "decode/streams/zlib_inflater.h"

#include "io/range_input.h"

#include "io/posix_io.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace marvek {

namespace {

constexpr std::size_t BufferSize = std::size_t{1} << 20;

// Ties zlib's state to a scope, so that every return out of the decode loop frees it. Copying is
// barred because two copies would both end the same state.
class InflateStream {
public:
    explicit InflateStream(ZlibInflater::Wrapper wrapper)
    {
        // 15: the largest window; +16: a gzip header and trailer instead.
        Ready = inflateInit2(&Stream, wrapper == ZlibInflater::Wrapper::Gzip ? 15 + 16 : 15) == Z_OK;
    }
    ~InflateStream()
    {
        // A state that inflateInit2 did not set up has nothing to end.
        if (Ready) {
            inflateEnd(&Stream);
        }
    }
    InflateStream(const InflateStream&) = delete;
    InflateStream& operator=(const InflateStream&) = delete;

    z_stream Stream{};
    bool Ready = false;
};

} // namespace

RangeDecodeResult ZlibInflater::Inflate(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t maxOutput,
                                        ContentWriter& writer, Wrapper wrapper, bool store)
{
    using End = RangeDecodeResult::End;
    RangeDecodeResult result;
    InflateStream inflater(wrapper);
    if (!inflater.Ready) {
        result.Status = End::Damaged;
        result.Message = "zlib cannot start (out of memory)";
        return result;
    }
    z_stream& z = inflater.Stream;
    RangeInput input(fd, offset, length, BufferSize);
    std::vector<unsigned char> output(BufferSize);
    for (;;) {
        if (writer.CancelRequested()) {
            result.Status = End::WriterStopped;
            return result;
        }
        // Input left over from a turn that filled the output buffer is used first; refilling then
        // would drop it.
        if (z.avail_in == 0 && !input.Done()) {
            const std::int64_t got = input.Next(result);
            if (got < 0) {
                return result;
            }
            z.next_in = const_cast<unsigned char*>(input.Data());
            z.avail_in = static_cast<uInt>(got);
        }
        z.next_out = output.data();
        z.avail_out = static_cast<uInt>(output.size());
        const int status = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = output.size() - z.avail_out;
        if (produced > 0) {
            // Produced stays at or below maxOutput, so the subtraction cannot wrap. With a
            // maxOutput of 100 and 90 produced, 10 more bytes pass and 11 end as TooLong before
            // they are written.
            if (produced > maxOutput - result.Produced) {
                result.Status = End::TooLong;
                return result;
            }
            result.Produced += produced;
            if (store && !writer.Append(output.data(), produced)) {
                result.Status = End::WriterStopped;
                return result;
            }
        }
        if (status == Z_STREAM_END) {
            result.Status = End::Complete;
            // total_in counts what the stream used, not what was read ahead: a 300-byte stream
            // inside a larger read gives 300, which is where a following stream would start.
            result.Consumed = static_cast<std::uint64_t>(z.total_in);
            return result;
        }
        // Z_BUF_ERROR is not among these, as it means no progress in this call; the test below
        // then decides whether the input ran out.
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) {
            result.Status = End::Damaged;
            result.Message = status == Z_NEED_DICT ? "it needs a preset dictionary"
                             : z.msg != nullptr  ? z.msg
                             : status == Z_MEM_ERROR ? "out of memory"
                                                     : "invalid stream";
            return result;
        }
        // Input used up, none left, and no output left to flush: cut short.
        if (z.avail_in == 0 && input.Done() && z.avail_out > 0) {
            result.Status = End::CutShort;
            return result;
        }
    }
}

} // namespace marvek
