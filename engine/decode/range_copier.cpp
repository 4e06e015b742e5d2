/*
 * Copies a byte range of a file unchanged into a ContentWriter, block by block, and reports how it
 * ended and how far it got. An empty range reads nothing and returns the result as it began.
 */
#include "decode/range_copier.h"

#include "io/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace marvek {

RangeDecodeResult RangeCopier::Copy(int fd, std::uint64_t offset, std::uint64_t length, ContentWriter& writer)
{
    using End = RangeDecodeResult::End;
    RangeDecodeResult result;
    if (!writer.WithinLimit(length)) {
        return result.Ending(End::WriterStopped);
    }
    // At most 1 MiB at a time: a range of 2.5 MiB takes blocks of 1, 1 and 0.5 MiB.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, std::uint64_t{1} << 20)));
    while (result.Produced < length) {
        if (writer.CancelRequested()) {
            return result.Ending(End::WriterStopped);
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - result.Produced));
        const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(offset + result.Produced), buffer.data(), want);
        if (got < 0) {
            return result.Ending(End::ReadFailed, "cannot read the file: " + SystemReason(errno));
        }
        if (static_cast<std::size_t>(got) < want) {
            return result.Ending(End::ReadFailed, "the file ended while it was read");
        }
        if (!writer.Append(buffer.data(), want)) {
            return result.Ending(End::WriterStopped);
        }
        // Counted only once the whole block is appended.
        result.Produced += want;
        result.Consumed = result.Produced;
    }
    return result;
}

} // namespace marvek
