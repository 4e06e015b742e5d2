#pragma once

#include "io/budgeted_bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace marvek {

// The 64-bit words of a candidate bitmap. A small one is a plain vector; one
// of LargeWords or more lies in BudgetedBytes, in the one memory budget and
// in a file on disk beyond it, so that the bitmaps of a search over every
// type (3.6 bytes an offset) cannot take the machine's memory.
//
// Growing throws as a vector does (std::bad_alloc, or BudgetedBytes'
// std::runtime_error): the caller catches std::exception.
class BudgetedWords {
public:
    static constexpr std::size_t LargeWords = std::size_t{1} << 17;  // 1 MiB

    BudgetedWords() = default;
    // Words that take their memory from `budget` rather than the process's.
    explicit BudgetedWords(MemoryBudget& budget) : Budget(&budget) {}
    BudgetedWords(const BudgetedWords&) = delete;
    BudgetedWords& operator=(const BudgetedWords&) = delete;
    BudgetedWords(BudgetedWords&& other) noexcept { swap(other); }
    BudgetedWords& operator=(BudgetedWords&& other) noexcept
    {
        swap(other);
        return *this;
    }

    // `count` words of 0, in the budget when they are many.
    void assign(std::size_t count, std::uint64_t value);
    // Drops the last words.
    void shrink(std::size_t count);

    std::size_t size() const { return Count; }
    bool empty() const { return Count == 0; }
    std::uint64_t* data() { return Data; }
    const std::uint64_t* data() const { return Data; }
    std::uint64_t& operator[](std::size_t at) { return Data[at]; }
    const std::uint64_t& operator[](std::size_t at) const { return Data[at]; }
    std::uint64_t back() const { return Data[Count - 1]; }
    // The bytes it holds in memory or on disk.
    std::size_t Bytes() const { return Large.empty() ? Small.capacity() * sizeof(std::uint64_t) : Large.size(); }
    // Whether the words lie in memory (else in a file on disk).
    bool InMemory() const { return Large.empty() || Large.InMemory(); }
    void swap(BudgetedWords& other) noexcept;

private:
    MemoryBudget* Budget = nullptr;
    std::vector<std::uint64_t> Small;
    BudgetedBytes Large;
    std::uint64_t* Data = nullptr;
    std::size_t Count = 0;
};

} // namespace marvek
