/*
 * Keeps one state's bytes behind a descriptor it owns, with the size and checksum taken as given,
 * so that a comparison can turn down a mismatch before it reads anything.
 */
#include "search/state_snapshot.h"

#include <cstring>
#include <vector>

namespace marvek {

StateSnapshot::StateSnapshot(UniqueFd bytes, std::int64_t size, ContentChecksum sum, bool inMemory,
                             std::shared_ptr<MemoryBudget> account)
    : Fd(std::move(bytes)), Length(size), Checksum(sum), Memory(inMemory), Account(std::move(account))
{
}

StateSnapshot::~StateSnapshot()
{
    // A snapshot that is not in memory gives nothing back, even when it was handed an account.
    if (Memory && Account) {
        Account->Give(static_cast<std::uint64_t>(Length));
    }
}

std::int64_t StateSnapshot::ReadAt(std::int64_t offset, void* data, std::size_t size) const
{
    return ReadFullAt(Fd.Get(), offset, data, size);
}

bool StateSnapshot::SameBytes(const StateSnapshot& other) const
{
    if (Length != other.Length || !(Checksum == other.Checksum)) {
        return false;
    }
    if (this == &other || Fd.Get() == other.Fd.Get()) {
        return true;
    }
    constexpr std::size_t Chunk = std::size_t{1} << 20;
    std::vector<unsigned char> mine(Chunk);
    std::vector<unsigned char> theirs(Chunk);
    for (std::int64_t at = 0; at < Length; at += static_cast<std::int64_t>(Chunk)) {
        // The last chunk is cut to what remains: 2.5 MiB is compared as 1, 1 and 0.5 MiB.
        const auto size = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(Chunk), Length - at));
        // A failed or short read counts as a difference, not as an error.
        if (ReadAt(at, mine.data(), size) != static_cast<std::int64_t>(size) ||
            other.ReadAt(at, theirs.data(), size) != static_cast<std::int64_t>(size) ||
            std::memcmp(mine.data(), theirs.data(), size) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace marvek
