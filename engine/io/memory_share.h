#pragma once

#include "io/memory_budget.h"

#include <cstdint>

namespace marvek {

// The part of a MemoryBudget that one piece of content holds, given back
// when the share goes (or is released), so that closing the content's file
// frees its room for others. Movable, not copyable.
class MemoryShare {
public:
    MemoryShare() = default;
    explicit MemoryShare(MemoryBudget& budget) : Budget(&budget) {}
    ~MemoryShare() { Release(); }
    MemoryShare(const MemoryShare&) = delete;
    MemoryShare& operator=(const MemoryShare&) = delete;
    MemoryShare(MemoryShare&& other) noexcept;
    MemoryShare& operator=(MemoryShare&& other) noexcept;

    std::uint64_t Size() const { return Bytes; }

    // Takes `bytes` more from the budget: false, taking nothing, when the
    // budget has no room for them (or the share belongs to none).
    bool Grow(std::uint64_t bytes);
    // Gives back everything the share holds; it stays tied to its budget.
    void Release();

private:
    MemoryBudget* Budget = nullptr;
    std::uint64_t Bytes = 0;
};

} // namespace marvek
