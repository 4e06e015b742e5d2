#pragma once

#include "io/memory_budget.h"
#include "io/posix_io.h"
#include "search/state_snapshot.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// Makes the snapshots of a search's states and keeps each content once. The
// bytes go to memory while the snapshots in memory stay within a budget, by
// default their share of the process's memory budget (MemoryBudget::Shared);
// beyond it to an unlinked file in the cache folder, so that a crash leaves
// nothing behind. A content equal to one already held (same size, checksum
// and bytes) is not kept again: the snapshot held is returned. Safe to use
// from several threads.
class SnapshotStore {
public:
    struct Taken {
        std::shared_ptr<const StateSnapshot> Snapshot;
        bool Shared = false;  // an equal snapshot was held already
        std::optional<std::string> Failure;
        bool Cancelled = false;
    };

    // The snapshots' share of the process's budget, in CacheFolder().
    SnapshotStore();
    SnapshotStore(std::uint64_t memoryBudget, std::string cacheFolder);

    std::uint64_t Budget() const { return Memory->Total(); }
    std::uint64_t MemoryUsed() const { return Memory->Held(); }
    const std::string& Folder() const { return CachePath; }

    // The first `size` bytes of `fd`, copied.
    Taken Copy(int fd, std::int64_t size, const std::atomic<bool>* cancel = nullptr);
    // The same for a file of the caller's that the store may keep as it is
    // when it fits the memory (a decoder's unnamed memory file).
    Taken Adopt(UniqueFd fd, std::int64_t size, bool fdInMemory, const std::atomic<bool>* cancel = nullptr);
    Taken FromBytes(const void* data, std::size_t size);

private:
    UniqueFd NewFile(std::int64_t size, bool& inMemory, std::string& error);
    Taken Keep(UniqueFd fd, std::int64_t size, ContentChecksum sum, bool inMemory);

    // What the snapshots in memory hold: shared with them, as the last may
    // outlive the store.
    std::shared_ptr<MemoryBudget> Memory;
    std::string CachePath;
    std::mutex Lock;
    std::vector<std::weak_ptr<const StateSnapshot>> Held;
};

} // namespace marvek
