#include "decode/formats/bare_zlib_reader.h"

#include "decode/content_writer.h"
#include "decode/streams/zlib_inflater.h"

#include <limits>

namespace marvek {

bool BareZlibReader::ValidHeader(const unsigned char* head)
{
    const unsigned method = head[0] & 0x0f;
    const unsigned window = head[0] >> 4;
    const bool presetDictionary = (head[1] & 0x20) != 0;
    return method == 8 && window <= 7 && !presetDictionary && (head[0] * 256u + head[1]) % 31 == 0;
}

DecodeOutcome BareZlibReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
    ContentWriter writer(options);
    if (!writer.Start()) {
        return writer.Failure();
    }
    const RangeDecodeResult result = ZlibInflater::Inflate(fd, 0, size, unbounded, writer);
    switch (result.Status) {
    case RangeDecodeResult::End::Complete:
        if (result.Consumed == size) {
            return writer.Finish("zlib stream");
        }
        return DecodeOutcome::Raw();
    case RangeDecodeResult::End::Damaged:
    case RangeDecodeResult::End::CutShort:
    case RangeDecodeResult::End::TooLong:
        return DecodeOutcome::Raw();
    case RangeDecodeResult::End::ReadFailed:
        return DecodeOutcome::Failed(result.Message);
    case RangeDecodeResult::End::WriterStopped:
        break;
    }
    if (!writer.LimitReached()) {
        return writer.Failure();
    }
    // Past the limit: a refusal only if the file really is one whole stream,
    // which takes inflating the rest without keeping it.
    const RangeDecodeResult check = ZlibInflater::Inflate(fd, 0, size, unbounded, writer, ZlibInflater::Wrapper::Zlib, false);
    if (check.Status == RangeDecodeResult::End::Complete && check.Consumed == size) {
        return writer.Failure();
    }
    if (check.Status == RangeDecodeResult::End::WriterStopped || check.Status == RangeDecodeResult::End::ReadFailed) {
        return check.Status == RangeDecodeResult::End::ReadFailed ? DecodeOutcome::Failed(check.Message)
                                                                  : writer.Failure();
    }
    return DecodeOutcome::Raw();
}

} // namespace marvek
