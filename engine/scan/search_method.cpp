/*
 * Keeps one constant table of the search methods' names and answers lookups in it, by method
 * through an index and by option text through a linear search.
 */
#include "scan/search_method.h"

#include <cstddef>
#include <iterator>

namespace marvek {

namespace {

constexpr SearchMethodNames Table[] = {
    {SearchMethod::Zero, "--zero", "Zero"},
    {SearchMethod::Exact, "--exact", "Exact"},
    {SearchMethod::Difference, "--difference", "Difference", true},
    {SearchMethod::Unchanged, "--unchanged", "", true},
    {SearchMethod::Increased, "--increased", "", true},
    {SearchMethod::Decreased, "--decreased", "", true},
    {SearchMethod::IncreasedBy, "--increased-by", "", true},
    {SearchMethod::DecreasedBy, "--decreased-by", "", true},
    {SearchMethod::Values, "--values", ""},
    {SearchMethod::Below, "--below", ""},
    {SearchMethod::Above, "--above", ""},
    {SearchMethod::Between, "--between", ""},
    {SearchMethod::NotIncreased, "--not-increased", "", true},
    {SearchMethod::NotDecreased, "--not-decreased", "", true},
    {SearchMethod::ChangedByAtLeast, "--changed-by-at-least", "", true},
};

// NamesOf finds a method's row by its number.
constexpr bool InMethodOrder()
{
    // Numbers start at 1 and rows at 0, so row 2 has to hold Difference, number 3. A row out of
    // place stops the build instead of giving a method another's names.
    for (std::size_t i = 0; i < std::size(Table); ++i) {
        if (static_cast<std::size_t>(Table[i].Method) != i + 1) {
            return false;
        }
    }
    return true;
}
static_assert(InMethodOrder(), "the rows follow the methods' numbers");

} // namespace

std::span<const SearchMethodNames> SearchMethods() { return Table; }

// The index is not checked: the method has to be one of the enumerators, as 0 would read before
// the table.
const SearchMethodNames& NamesOf(SearchMethod method) { return Table[static_cast<int>(method) - 1]; }

// The whole text has to match, dashes and case included.
std::optional<SearchMethod> MethodOfOption(std::string_view option)
{
    for (const SearchMethodNames& names : Table) {
        if (names.Option == option) {
            return names.Method;
        }
    }
    return std::nullopt;
}

} // namespace marvek
