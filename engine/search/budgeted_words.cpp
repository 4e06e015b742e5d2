/*
 * Keeps the words in one of two stores, with Data pointing into whichever is in use.
 */
#include "search/budgeted_words.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace marvek {

// Builds the new words aside and swaps last, so a throwing allocation leaves the old ones intact;
// both take memory until the return.
void BudgetedWords::assign(std::size_t count, std::uint64_t value)
{
    BudgetedWords fresh;
    // The swap exchanges budgets too, so the copy must carry this one.
    fresh.Budget = Budget;
    if (count < LargeWords) {
        fresh.Small.assign(count, value);
        fresh.Data = fresh.Small.data();
    } else {
        // Mapped pages: aligned for the words, and zero as they come.
        if (Budget != nullptr) {
            fresh.Large = BudgetedBytes(*Budget);
        }
        fresh.Large.assign(count * sizeof(std::uint64_t), 0);
        fresh.Data = reinterpret_cast<std::uint64_t*>(fresh.Large.data());
        if (value != 0) {
            std::fill_n(fresh.Data, count, value);
        }
    }
    fresh.Count = count;
    swap(fresh);
}

// Lowers only the count: the storage stays held, and a larger count changes nothing.
void BudgetedWords::shrink(std::size_t count) { Count = std::min(Count, count); }

void BudgetedWords::swap(BudgetedWords& other) noexcept
{
    std::swap(Budget, other.Budget);
    Small.swap(other.Small);
    Large.swap(other.Large);
    std::swap(Data, other.Data);
    std::swap(Count, other.Count);
}

} // namespace marvek
