/*
 * Hands out a range of a file one block at a time, each call to Next overwriting the block before
 * it. Read counts the bytes taken so far and gives both the next file position and the end test.
 * The descriptor is borrowed and must stay open while blocks are read.
 */
#include "io/range_input.h"

#include "io/posix_io.h"

#include <algorithm>
#include <cerrno>

namespace marvek {

// The buffer is no larger than the range needs: a range of 100 bytes with a block size of 65536
// gets 100 bytes. An empty range still gets one byte.
RangeInput::RangeInput(int fd, std::uint64_t offset, std::uint64_t length, std::size_t blockSize)
    : Fd(fd), Offset(offset), Length(length),
      Block(static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, std::max<std::uint64_t>(length, 1))))
{
}

std::int64_t RangeInput::Next(RangeDecodeResult& result)
{
    if (Done()) {
        return 0;
    }
    // With blocks of 4096 and a range of 10000, the calls ask for 4096, 4096 and 1808 bytes.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(Block.size(), Length - Read));
    const std::int64_t got = ReadFullAt(Fd, static_cast<std::int64_t>(Offset + Read), Block.data(), want);
    if (got < 0) {
        result.Status = RangeDecodeResult::End::ReadFailed;
        result.Message = "cannot read the file: " + SystemReason(errno);
        return -1;
    }
    if (got == 0) {
        // The file is shorter than the range: nothing more comes.
        Length = Read;
    }
    Read += static_cast<std::uint64_t>(got);
    return got;
}

} // namespace marvek
