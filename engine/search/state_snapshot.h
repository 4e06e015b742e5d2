#pragma once

#include "io/memory_budget.h"
#include "io/posix_io.h"
#include "search/content_checksum.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace marvek {

// The bytes of one save state as the search took them, kept by the search
// itself: in memory (an unnamed memory file) or in an unlinked cache file.
// Never written after it is made, so any thread may read it at once; the
// file the state came from may be overwritten meanwhile.
class StateSnapshot {
public:
    // `account`, when given, holds the bytes kept in memory; the snapshot
    // gives its own back to it when it goes.
    StateSnapshot(UniqueFd bytes, std::int64_t size, ContentChecksum sum, bool inMemory,
                  std::shared_ptr<MemoryBudget> account);
    ~StateSnapshot();
    StateSnapshot(const StateSnapshot&) = delete;
    StateSnapshot& operator=(const StateSnapshot&) = delete;

    std::int64_t Size() const { return Length; }
    const ContentChecksum& Sum() const { return Checksum; }
    bool InMemory() const { return Memory; }
    // For readers that keep their own pages (PageCache).
    int Descriptor() const { return Fd.Get(); }

    // Reads up to `size` bytes at `offset`; fewer past the end. Returns the
    // count, or -1 with errno set.
    std::int64_t ReadAt(std::int64_t offset, void* data, std::size_t size) const;
    // Whether both hold the very same bytes, read and compared.
    bool SameBytes(const StateSnapshot& other) const;

private:
    UniqueFd Fd;
    std::int64_t Length;
    ContentChecksum Checksum;
    bool Memory;
    std::shared_ptr<MemoryBudget> Account;
};

} // namespace marvek
