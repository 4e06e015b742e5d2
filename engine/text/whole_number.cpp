/*
 * Reads a whole text as a decimal or 0x hexadecimal integer with an optional minus, and tells text
 * that is no number from a number outside the limits. The magnitude is parsed unsigned and the
 * sign applied afterwards.
 */
#include "text/whole_number.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace marvek {

WholeNumber WholeNumber::Read(std::string_view text, std::int64_t min, std::int64_t max)
{
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) {
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // from_chars takes neither a sign nor blanks here, so the first
    // character must already be a digit.
    const bool digitFirst = !digits.empty() && digits.front() != '-' && digits.front() != '+';
    std::uint64_t magnitude = 0;
    const auto [end, error] = digitFirst
                                  ? std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base)
                                  : std::from_chars_result{digits.data(), std::errc::invalid_argument};
    // Every character must be used, so "12a" is no number. When the digits overflow, from_chars
    // still moves past them all, so a huge number gets through to be reported as OutOfRange.
    if (!digitFirst || end != digits.data() + digits.size() ||
        (error != std::errc() && error != std::errc::result_out_of_range)) {
        return WholeNumber(Status::NotANumber, 0);
    }
    constexpr std::uint64_t Limit = std::uint64_t{1} << 63;  // the magnitude of INT64_MIN
    std::int64_t value = 0;
    bool beyond = error == std::errc::result_out_of_range;
    if (negative) {
        beyond = beyond || magnitude > Limit;
        // Subtracting in unsigned arithmetic also works for 2^63, whose negative is INT64_MIN;
        // negating it as a signed value would overflow.
        value = beyond ? std::numeric_limits<std::int64_t>::min() : static_cast<std::int64_t>(0 - magnitude);
    } else {
        beyond = beyond || magnitude >= Limit;
        value = beyond ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(magnitude);
    }
    if (beyond || value < min || value > max) {
        return WholeNumber(Status::OutOfRange, value);
    }
    return WholeNumber(Status::Valid, value);
}

} // namespace marvek
