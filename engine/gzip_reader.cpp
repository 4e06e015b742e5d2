/*
 * Decodes a gzip file member by member into one ContentWriter, so that the contents of the members
 * join up in order. Each member is inflated from the current offset, which then moves on by the
 * bytes it consumed.
 */
#include "gzip_reader.h"

#include "content_writer.h"
#include "posix_io.h"
#include "zlib_inflater.h"

#include <cstring>
#include <limits>

namespace marvek {

namespace {

// The offset must not lie past the size, or the subtraction would wrap. The third byte, 8, is the
// deflate method.
bool MemberFollows(int fd, std::uint64_t offset, std::uint64_t size)
{
    unsigned char magic[3];
    return size - offset >= sizeof magic &&
           ReadFullAt(fd, static_cast<std::int64_t>(offset), magic, sizeof magic) == sizeof magic &&
           std::memcmp(magic, "\x1f\x8b\x08", 3) == 0;
}

} // namespace

DecodeOutcome GzipReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    ContentWriter writer(options);
    if (!writer.Start()) {
        return writer.Failure();
    }
    std::uint64_t offset = 0;
    // Members follow one another; anything else after the last is ignored,
    // as gzip itself does.
    do {
        // The first member is tried without a look at its magic, so a file that is not gzip fails
        // in here.
        const RangeDecodeResult result = ZlibInflater::Inflate(fd, offset, size - offset,
                                                               std::numeric_limits<std::uint64_t>::max(), writer,
                                                               ZlibInflater::Wrapper::Gzip);
        switch (result.Status) {
        case RangeDecodeResult::End::Complete:
            break;
        case RangeDecodeResult::End::Damaged:
            return DecodeOutcome::Failed("the gzip data is damaged: " + result.Message);
        case RangeDecodeResult::End::CutShort:
        case RangeDecodeResult::End::TooLong:
            return DecodeOutcome::Failed("the gzip data is cut short");
        case RangeDecodeResult::End::ReadFailed:
            return DecodeOutcome::Failed(result.Message);
        case RangeDecodeResult::End::WriterStopped:
            return writer.Failure();
        }
        // With members of 300 and 200 bytes in a 510-byte file, the offset goes to 300 and then
        // 500, and the last 10 bytes are tested for another header.
        offset += result.Consumed;
    } while (MemberFollows(fd, offset, size));
    return writer.Finish("gzip");
}

} // namespace marvek
