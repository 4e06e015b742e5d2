#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace marvek {

// A whole number as a script writes it: decimal digits, or hex digits after
// 0x or 0X, with an optional leading minus sign, and nothing else: no blank,
// no plus sign, no fraction, no exponent, no trailing letter. The strict
// counterpart of ReadLeadingNumber, for texts that must not be guessed at.
class WholeNumber {
public:
    enum class Status { Valid, NotANumber, OutOfRange };

    // Reads `text`; a number outside [min, max] is OutOfRange.
    static WholeNumber Read(std::string_view text, std::int64_t min = std::numeric_limits<std::int64_t>::min(),
                            std::int64_t max = std::numeric_limits<std::int64_t>::max());

    Status Result() const { return Outcome; }
    bool Valid() const { return Outcome == Status::Valid; }
    // The number read; when it is OutOfRange, the number itself, or the
    // nearest 64-bit integer when it lies beyond them. 0 for NotANumber.
    std::int64_t Value() const { return Number; }

private:
    WholeNumber(Status outcome, std::int64_t number) : Outcome(outcome), Number(number) {}

    Status Outcome;
    std::int64_t Number;
};

} // namespace marvek
