#pragma once

#include "scan/match_rule.h"
#include "text/value_type.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marvek {

// A value of a type as text, and text as a value of a type, the same for
// the reports, the command line and the search window.
//
// Written: integers in decimal, with a minus sign when a signed value is
// negative; BCD as its decimal number; floats in the shortest text that
// reads back to the same value (std::to_chars: "1.5", "1e+20", "-0", "inf",
// "nan"). A BCD window with a nibble above 9 holds no value: it is written
// as its nibbles in hex, upper case, two a byte ("12A4").
//
// Read: an integer in decimal or in hex after 0x, with a minus sign only
// for a signed type; a float as a decimal number with an optional exponent,
// or inf, rounded to the type; BCD as decimal digits. A refusal says why in
// words that follow the text itself: "300" + " does not fit ...".
class ValueText {
public:
    // The most characters Put writes.
    static constexpr std::size_t MaxChars = 24;

    // Writes the text of `raw` at `out` (MaxChars of room) and returns its end.
    static char* Put(char* out, const ValueType& type, std::uint64_t raw);
    static std::string Text(const ValueType& type, std::uint64_t raw);

    // The raw bits of the value `text` stands for; nothing, with the reason
    // in `why`, when it is no value of the type.
    static std::optional<std::uint64_t> Read(const ValueType& type, std::string_view text, std::string& why);
    // An amount: the N of "increased by N" and "changed by at least N", a
    // whole number from `low` (0 or 1) to the type's largest value for
    // integers and BCD; for floats a finite number rounded to the type, of
    // 0 or more, or above 0 when `low` is 1.
    static std::optional<MatchRule::Number> ReadAmount(const ValueType& type, std::string_view text, std::uint64_t low,
                                                       std::string& why);
    // A float tolerance: a number of 0 or more, or inf.
    static std::optional<double> ReadTolerance(std::string_view text, std::string& why);

    // "from 0 to 255 for an unsigned 1-byte value"; integers and BCD.
    static std::string RangeText(const ValueType& type);
    // "from 1 to 127 for a signed 1-byte value": the amounts from `low`;
    // integers and BCD.
    static std::string AmountRangeText(const ValueType& type, std::uint64_t low);
    // The largest amount of an integer or BCD type: its largest value.
    static std::uint64_t LargestAmount(const ValueType& type);
};

} // namespace marvek
