#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace marvek {

// Reads the leading number of a typed text. Spaces, tabs and line feeds are
// skipped anywhere; "." is the decimal point whatever the locale; an optional
// exponent uses E or e. Reading stops at the first character that does not
// fit; a text without a leading number reads as 0. A magnitude beyond the
// range of a double saturates at plus or minus DBL_MAX, the largest finite
// double; one too small reads as 0.
double ReadLeadingNumber(std::string_view text);

// Rounds to the nearest integer, halves to the even neighbour, saturating at
// the limits of a signed 64-bit integer (so -1e30 becomes INT64_MIN).
std::int64_t RoundHalfEven(double value);

// The shortest decimal form of a double with at most 15 significant digits:
// no decimal point for a whole number, no trailing zeros, and no exponent
// below 1e15 in magnitude.
std::string ShortestDecimal(double value);

} // namespace marvek
