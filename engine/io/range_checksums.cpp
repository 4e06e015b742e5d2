/*
 * Hashes byte ranges of a file as they are read and later reads the same ranges again to see
 * whether the hashes still agree. Add and AddWholeFile both end in AddSum, which appends to one
 * list, and Matches walks that list. The list is guarded by a mutex, since ranges may come from
 * several threads. Clear empties it, so one object can serve a new set of ranges.
 */
#include "io/range_checksums.h"

#include "io/posix_io.h"

#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif

#include <algorithm>

namespace marvek {

namespace {

constexpr std::size_t WholeFileBlock = std::size_t{1} << 20;

} // namespace

std::uint64_t RangeChecksums::Of(const unsigned char* data, std::size_t size)
{
    // On x86 the library's build is for the oldest processors; its dispatch
    // entry takes AVX2 or AVX-512 where they are.
#if defined(__x86_64__) || defined(__i386__)
    return XXH3_64bits_dispatch(data, size);
#else
    return XXH3_64bits(data, size);
#endif
}

void RangeChecksums::Clear()
{
    const std::lock_guard<std::mutex> guard(Lock);
    Ranges.clear();
}

void RangeChecksums::Add(std::int64_t offset, const unsigned char* data, std::size_t size)
{
    // The hash is worked out before AddSum takes the lock, so threads hash side by side and wait
    // only for the append.
    AddSum(offset, size, Of(data, size));
}

void RangeChecksums::AddSum(std::int64_t offset, std::size_t size, std::uint64_t sum)
{
    const std::lock_guard<std::mutex> guard(Lock);
    Ranges.push_back({offset, size, sum});
}

bool RangeChecksums::AddWholeFile(int fd)
{
    std::vector<unsigned char> block(WholeFileBlock);
    for (std::int64_t offset = 0;; offset += static_cast<std::int64_t>(block.size())) {
        const std::int64_t got = ReadFullAt(fd, offset, block.data(), block.size());
        if (got < 0) {
            return false;
        }
        Add(offset, block.data(), static_cast<std::size_t>(got));
        // ReadFullAt retries short reads, so a block that is not full means the end of the file. A
        // file of 2.5 MiB gives ranges of 1, 1 and 0.5 MiB; one of exactly 1 MiB gives a full
        // range and then an empty one.
        if (static_cast<std::size_t>(got) < block.size()) {
            return true;
        }
    }
}

bool RangeChecksums::Matches(int fd) const
{
    // Held through all the reads, so an Add from another thread waits until the comparison is
    // over.
    const std::lock_guard<std::mutex> guard(Lock);
    std::vector<unsigned char> block;
    for (const Range& range : Ranges) {
        // The buffer only grows, so a small range after a large one costs no new allocation.
        block.resize(std::max(block.size(), range.Size));
        const std::int64_t got = ReadFullAt(fd, range.Offset, block.data(), range.Size);
        if (got != static_cast<std::int64_t>(range.Size) || Of(block.data(), range.Size) != range.Sum) {
            return false;
        }
    }
    return true;
}

} // namespace marvek
