#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace marvek {

// How a comparison matches, numbered from 1. Zero and Exact compare two
// files; the others test two or more, each file against the one before it.
enum class SearchMethod : std::int16_t {
    Zero = 1,     // the zero file holds the zero value, the other file not
    Exact,        // File 1 and File 2 hold the two values given
    Difference,   // each value differs from the one before it
    Unchanged,
    Increased,
    Decreased,
    IncreasedBy,  // each value is N more than the one before it
    DecreasedBy,
    Values,       // file k holds the k-th value given, or any
};

// The names of a method, one row each in the method's order.
struct SearchMethodNames {
    SearchMethod Method;
    // marvek-scan's option: "--zero".
    std::string_view Option;
    // The main window's option button: "Zero"; empty for the methods it
    // lacks. The buttons are the rows that have one, in this order.
    std::string_view Caption;
};

// Every method with its names.
std::span<const SearchMethodNames> SearchMethods();
const SearchMethodNames& NamesOf(SearchMethod method);
// The method whose option is `option`, if any.
std::optional<SearchMethod> MethodOfOption(std::string_view option);

} // namespace marvek
