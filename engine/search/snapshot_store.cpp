/*
 * Turns a state's bytes into a snapshot, from a descriptor (Copy, Adopt) or from memory
 * (FromBytes), and passes the result to Keep, which returns a snapshot already held when the bytes
 * are equal. NewFile picks where copied bytes go: an anonymous file while the budget has room, a
 * cache file otherwise. Bytes taken from the budget belong to the running method until Keep makes
 * the snapshot, so a failure or a cancel before that has to give them back. The lock covers the
 * list of held snapshots; copying and summing run outside it.
 */
#include "search/snapshot_store.h"

#include "io/cache_file.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace marvek {

namespace {

constexpr std::size_t Chunk = std::size_t{1} << 20;

bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

} // namespace

SnapshotStore::SnapshotStore()
    : SnapshotStore(MemoryBudget::Shared().SnapshotShare(), CacheFolder())
{
}

SnapshotStore::SnapshotStore(std::uint64_t memoryBudget, std::string cacheFolder)
    : Memory(std::make_shared<MemoryBudget>(memoryBudget)), CachePath(std::move(cacheFolder))
{
}

// `inMemory` tells the caller that `size` bytes are now taken from the budget, to be given back if
// no snapshot comes of them.
UniqueFd SnapshotStore::NewFile(std::int64_t size, bool& inMemory, std::string& error)
{
    const auto bytes = static_cast<std::uint64_t>(size);
    inMemory = Memory->Take(bytes);
    if (inMemory) {
        UniqueFd fd = CreateAnonymousFile("marvek-state");
        if (fd.Valid()) {
            return fd;
        }
        // The bytes go to the cache folder after all; without this they would stay counted with
        // nothing holding them.
        Memory->Give(bytes);
        inMemory = false;
    }
    return CreateCacheFile(CachePath, error);
}

SnapshotStore::Taken SnapshotStore::Copy(int fd, std::int64_t size, const std::atomic<bool>* cancel)
{
    Taken taken;
    bool inMemory = false;
    std::string error;
    UniqueFd out = NewFile(size, inMemory, error);
    if (!out.Valid()) {
        taken.Failure = "cannot be kept: " + error;
        return taken;
    }
    // From here on the memory is counted: a snapshot made below gives it
    // back when it goes, and so does a failure.
    auto giveBack = [&] {
        if (inMemory) {
            Memory->Give(static_cast<std::uint64_t>(size));
        }
    };
    ChecksumBuilder sum;
    // A state of 300 bytes gets a buffer of 300 and one pass; one of 2.5 MiB is copied in passes
    // of 1, 1 and 0.5 MiB.
    std::vector<unsigned char> buffer(std::min<std::size_t>(Chunk, static_cast<std::size_t>(std::max<std::int64_t>(size, 1))));
    for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(buffer.size())) {
        if (Cancelled(cancel)) {
            giveBack();
            taken.Cancelled = true;
            return taken;
        }
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size - at));
        const std::int64_t got = ReadFullAt(fd, at, buffer.data(), want);
        if (got != static_cast<std::int64_t>(want)) {
            giveBack();
            // A negative count is a read error with its reason in errno; a short one means the
            // file ended before `size`.
            taken.Failure = got < 0 ? "cannot be read: " + SystemReason(errno)
                                    : std::string("became shorter while it was read");
            return taken;
        }
        sum.Add(buffer.data(), want);
        if (!WriteAllAt(out.Get(), at, buffer.data(), want)) {
            giveBack();
            taken.Failure = "cannot be kept: " + SystemReason(errno);
            return taken;
        }
    }
    return Keep(std::move(out), size, sum.Finish(), inMemory);
}

SnapshotStore::Taken SnapshotStore::Adopt(UniqueFd fd, std::int64_t size, bool fdInMemory, const std::atomic<bool>* cancel)
{
    // Take is asked for a memory file alone. Without room the bytes are copied below, where
    // NewFile asks the budget again and falls back to the cache folder.
    if (const auto bytes = static_cast<std::uint64_t>(size); fdInMemory && Memory->Take(bytes)) {
        ChecksumBuilder sum;
        std::vector<unsigned char> buffer(Chunk);
        for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(Chunk)) {
            if (Cancelled(cancel)) {
                Memory->Give(bytes);
                Taken taken;
                taken.Cancelled = true;
                return taken;
            }
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Chunk), size - at));
            if (ReadFullAt(fd.Get(), at, buffer.data(), want) != static_cast<std::int64_t>(want)) {
                Memory->Give(bytes);
                Taken taken;
                taken.Failure = "cannot be read: " + SystemReason(errno);
                return taken;
            }
            sum.Add(buffer.data(), want);
        }
        return Keep(std::move(fd), size, sum.Finish(), true);
    }
    return Copy(fd.Get(), size, cancel);
}

SnapshotStore::Taken SnapshotStore::FromBytes(const void* data, std::size_t size)
{
    Taken taken;
    bool inMemory = false;
    std::string error;
    UniqueFd out = NewFile(static_cast<std::int64_t>(size), inMemory, error);
    if (!out.Valid() || !WriteAllAt(out.Get(), 0, data, size)) {
        // Without a file, NewFile has filled `error` already; after a failed write the reason is
        // in errno.
        if (out.Valid()) {
            error = SystemReason(errno);
        }
        if (inMemory) {
            Memory->Give(size);
        }
        taken.Failure = "cannot be kept: " + error;
        return taken;
    }
    return Keep(std::move(out), static_cast<std::int64_t>(size), ContentChecksum::Of(data, size), inMemory);
}

SnapshotStore::Taken SnapshotStore::Keep(UniqueFd fd, std::int64_t size, ContentChecksum sum, bool inMemory)
{
    Taken taken;
    // Made before the lock is taken and so destroyed after it is released: a duplicate goes
    // without holding up other threads.
    auto made = std::make_shared<const StateSnapshot>(std::move(fd), size, sum, inMemory, Memory);
    std::lock_guard<std::mutex> guard(Lock);
    Held.erase(std::remove_if(Held.begin(), Held.end(), [](const auto& held) { return held.expired(); }), Held.end());
    for (const auto& held : Held) {
        // lock() keeps the other snapshot alive while its bytes are compared. The comparison and
        // the push_back below share one guard, so two threads with equal bytes cannot both add
        // theirs.
        if (auto other = held.lock(); other && other->SameBytes(*made)) {
            taken.Snapshot = std::move(other);
            taken.Shared = true;
            return taken;
        }
    }
    Held.push_back(made);
    taken.Snapshot = std::move(made);
    return taken;
}

} // namespace marvek
