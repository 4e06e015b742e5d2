/*
 * Collects 64-bit entries in a malloc block, then turns the same block into a list of 32-bit
 * indices. Rows are pushed first, then SortAndCompact or Compact is called, and after that
 * operator[] reads the result. Before compaction operator[] would see halves of entries, so the
 * order of calls matters.
 */
#include "search/row_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace marvek {

RowList::~RowList() { std::free(Data); }

// The source is left as an empty list, so its destructor frees a null pointer, which does nothing.
RowList::RowList(RowList&& other) noexcept
    : Data(std::exchange(other.Data, nullptr)), Count(std::exchange(other.Count, 0)),
      Capacity(std::exchange(other.Capacity, 0)), Compacted(std::exchange(other.Compacted, false))
{
}

RowList& RowList::operator=(RowList&& other) noexcept
{
    if (this != &other) {
        std::free(Data);
        Data = std::exchange(other.Data, nullptr);
        Count = std::exchange(other.Count, 0);
        Capacity = std::exchange(other.Capacity, 0);
        Compacted = std::exchange(other.Compacted, false);
    }
    return *this;
}

bool RowList::Reserve(std::size_t count)
{
    if (count <= Capacity) {
        return true;
    }
    // realloc of a large block moves its pages instead of copying them.
    void* grown = std::realloc(Data, std::max<std::size_t>(count, 1) * sizeof(std::uint64_t));
    // A failed realloc leaves the old block in place, so the entries pushed so far stay valid.
    if (grown == nullptr) {
        return false;
    }
    Data = grown;
    Capacity = count;
    return true;
}

bool RowList::Push(std::uint64_t entry)
{
    // Starts at 1024 entries and doubles from there, so N pushes cause few reallocations.
    if (Count == Capacity && !Reserve(Capacity < 1024 ? 1024 : Capacity * 2)) {
        return false;
    }
    static_cast<std::uint64_t*>(Data)[Count++] = entry;
    return true;
}

void RowList::SortAndCompact()
{
    auto* entries = static_cast<std::uint64_t*>(Data);
    std::sort(entries, entries + Count);
    Compact();
}

void RowList::Compact(bool reversed)
{
    if (Compacted) {
        return;
    }
    auto* entries = static_cast<std::uint64_t*>(Data);
    auto* indices = static_cast<std::uint32_t*>(Data);
    // Has to happen while the entries are still 64 bits wide.
    if (reversed) {
        std::reverse(entries, entries + Count);
    }
    // Index i goes to bytes 4i..4i+3, which lie at or before entry i: each
    // entry is read before anything is written over it.
    for (std::size_t i = 0; i < Count; ++i) {
        // The mask drops the sort key: an entry of 5 << 31 | 7 leaves index 7.
        const auto index = static_cast<std::uint32_t>(entries[i] & IndexMask);
        std::memcpy(indices + i, &index, sizeof index);
    }
    // An empty list is skipped because realloc to 0 bytes may free the block. If shrinking fails,
    // the larger block is kept and its indices are still good.
    if (Count > 0) {
        if (void* shrunk = std::realloc(Data, Count * sizeof(std::uint32_t))) {
            Data = shrunk;
        }
    }
    Capacity = 0;
    Compacted = true;
}

} // namespace marvek
