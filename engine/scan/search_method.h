#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace marvek {

// How a comparison matches, numbered from 1. Zero and Exact compare two
// files; the others test two or more. The relative ones compare each file
// with the one before it, or with File 1 (see MatchRule::AgainstFirst).
// Every method has one row with its option among the steps (StepRows).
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
    Below,        // every file's value is less than V
    Above,        // every file's value is greater than V
    Between,      // every file's value is from LOW to HIGH, both included
    NotIncreased, // each value is at most the one it is compared with
    NotDecreased, // each value is at least the one it is compared with
    ChangedByAtLeast,  // each value differs from the one it is compared with by N or more
    ChangedBy,    // each value differs from the one before it by exactly N, up or down
};

// The names of a method, one row each in the method's order, taken from
// its step's row.
struct SearchMethodNames {
    SearchMethod Method;
    // marvek-scan's option: "--zero".
    std::string_view Option;
    // The main window's option button: "Zero"; empty for the methods it
    // lacks. The buttons are the rows that have one, in this order.
    std::string_view Caption;
    // Whether it compares each file with another one, the one before it or
    // File 1 (StepRow::Relative).
    bool Relative = false;
};

// Every method with its names, by its number (made from the step rows, in
// step_table.cpp).
std::span<const SearchMethodNames> SearchMethods();
const SearchMethodNames& NamesOf(SearchMethod method);
// The method whose option is `option`, if any.
std::optional<SearchMethod> MethodOfOption(std::string_view option);

} // namespace marvek
