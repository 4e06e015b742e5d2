#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace marvek {

// What a reader read of a file, range by range, as 64-bit XXH3 hashes, so
// that the file can be looked at again for a change its stamps do not show:
// a write whose modification time was put back moves only the status change
// time, as chmod and backup tools do without touching the bytes. libxxhash
// picks the widest vector unit the processor has; a chunk just read hashes
// at some 28 GB/s, more than twice libdeflate's CRC-32 and ten times zlib's.
// Ranges may be added from several threads at once.
class RangeChecksums {
public:
    static std::uint64_t Of(const unsigned char* data, std::size_t size);

    void Clear();
    // Records that `size` bytes at `offset` read as `data`.
    void Add(std::int64_t offset, const unsigned char* data, std::size_t size);
    // The same for bytes whose checksum (Of) is known already.
    void AddSum(std::int64_t offset, std::size_t size, std::uint64_t sum);
    // Reads the whole file and records it. False with errno set.
    bool AddWholeFile(int fd);
    // Whether every recorded range of `fd` still reads as it did; false too
    // when the file cannot be read.
    bool Matches(int fd) const;

private:
    struct Range {
        std::int64_t Offset;
        std::size_t Size;
        std::uint64_t Sum;
    };
    mutable std::mutex Lock;
    std::vector<Range> Ranges;
};

} // namespace marvek
