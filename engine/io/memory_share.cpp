/*
 * Ties bytes taken from a budget to one owner: Grow adds to them, a move hands them on, and
 * Release or the destructor returns them once.
 */
#include "io/memory_share.h"

#include <utility>

namespace marvek {

MemoryShare::MemoryShare(MemoryShare&& other) noexcept
    : Budget(std::exchange(other.Budget, nullptr)), Bytes(std::exchange(other.Bytes, 0))
{
}

MemoryShare& MemoryShare::operator=(MemoryShare&& other) noexcept
{
    if (this != &other) {
        // What this share already holds goes back first, or its count would be overwritten and
        // never returned.
        Release();
        Budget = std::exchange(other.Budget, nullptr);
        Bytes = std::exchange(other.Bytes, 0);
    }
    return *this;
}

bool MemoryShare::Grow(std::uint64_t bytes)
{
    if (Budget == nullptr || !Budget->Take(bytes)) {
        return false;
    }
    Bytes += bytes;
    return true;
}

void MemoryShare::Release()
{
    if (Budget != nullptr && Bytes > 0) {
        Budget->Give(Bytes);
    }
    Bytes = 0;
}

} // namespace marvek
