#pragma once

#include <cstddef>
#include <cstdint>

namespace marvek {

// The rows of a sorted or filtered table: candidate indices in one block.
// It is built as 64-bit entries (a sort key above a 31-bit index), sorted,
// then compacted in place to the 32-bit indices and the block shrunk, so
// that sorting N rows never needs more than 8 N bytes and the result keeps
// 4 N.
class RowList {
public:
    static constexpr std::uint64_t IndexMask = (std::uint64_t{1} << 31) - 1;

    RowList() = default;
    ~RowList();
    RowList(const RowList&) = delete;
    RowList& operator=(const RowList&) = delete;
    RowList(RowList&& other) noexcept;
    RowList& operator=(RowList&& other) noexcept;

    // Building. False when the memory could not be had.
    bool Reserve(std::size_t count);
    bool Push(std::uint64_t entry);
    // Sorts the entries as numbers, then keeps their indices only.
    void SortAndCompact();
    // Keeps the indices only, in the order they were pushed, or reversed.
    void Compact(bool reversed = false);

    // The finished list.
    std::size_t size() const { return Count; }
    std::uint32_t operator[](std::size_t i) const { return static_cast<const std::uint32_t*>(Data)[i]; }

private:
    void* Data = nullptr;
    std::size_t Count = 0;
    std::size_t Capacity = 0;  // in 64-bit entries while building
    bool Compacted = false;
};

} // namespace marvek
