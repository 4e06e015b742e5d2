#pragma once

#include "io/range_decode_result.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marvek {

// The compressed bytes of one range of a file, read block by block into a
// buffer of its own, for the stream decoders. A file shorter than the range
// ends it where the file ends.
class RangeInput {
public:
    RangeInput(int fd, std::uint64_t offset, std::uint64_t length, std::size_t blockSize);

    // Status.
    const unsigned char* Data() const { return Block.data(); }
    // Every byte of the range has been read.
    bool Done() const { return Read >= Length; }
    std::uint64_t BytesRead() const { return Read; }
    // The bytes of the range, fewer once the file turned out shorter.
    std::uint64_t RangeLength() const { return Length; }

    // Actions.
    // Reads the next block: its size (0 at the end), or -1 with `result`
    // set to the read failure.
    std::int64_t Next(RangeDecodeResult& result);

private:
    int Fd;
    std::uint64_t Offset;
    std::uint64_t Length;
    std::uint64_t Read = 0;
    std::vector<unsigned char> Block;
};

} // namespace marvek
