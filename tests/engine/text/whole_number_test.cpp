// The strict whole numbers of the command line: what reads, what is refused
// as not a number, and the range checks, up to the limits of 64 bits.

#include "text/whole_number.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using marvek::WholeNumber;
using Status = WholeNumber::Status;

// Each row pairs a text with the status and value that Read must give when called without bounds.
// The whole text has to fit the form, so "12abc" is refused outright and does not read as 12.
TEST(WholeNumber, DecimalOrHexWithAnOptionalMinusAndNothingElse)
{
    constexpr std::int64_t Low = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t High = std::numeric_limits<std::int64_t>::max();
    struct Case {
        // A std::string carries its own length, which the last row needs: built with length 2 it
        // keeps the NUL after the 1, while a plain literal would end there and read as a valid 1.
        std::string text;
        Status status;
        // Checked for refused texts too: 0 when the text is not a number, the limit on the
        // number's side when it lies beyond 64 bits.
        std::int64_t value;
    };
    // The lowest value has a magnitude one above High, so "-9223372036854775808" must read as
    // valid although the same digits without the minus are out of range.
    const std::vector<Case> cases = {
        {"0", Status::Valid, 0},
        {"500", Status::Valid, 500},
        {"007", Status::Valid, 7},
        {"-5", Status::Valid, -5},
        {"-0", Status::Valid, 0},
        {"0x1F", Status::Valid, 31},
        {"0Xff", Status::Valid, 255},
        {"-0x10", Status::Valid, -16},
        {"9223372036854775807", Status::Valid, High},
        {"-9223372036854775808", Status::Valid, Low},
        {"0x7fffffffffffffff", Status::Valid, High},
        // Beyond 64 bits: out of range, at the nearest limit.
        {"9223372036854775808", Status::OutOfRange, High},
        {"-9223372036854775809", Status::OutOfRange, Low},
        {"99999999999999999999999", Status::OutOfRange, High},
        {"0x10000000000000000", Status::OutOfRange, High},
        // The window's forgiving entry reads each of these as a number;
        // here every one is refused.
        {"", Status::NotANumber, 0},
        {"abc", Status::NotANumber, 0},
        {"12abc", Status::NotANumber, 0},
        {" 1 2", Status::NotANumber, 0},
        {"12 ", Status::NotANumber, 0},
        {"1e2", Status::NotANumber, 0},
        {"2.5", Status::NotANumber, 0},
        {"+7", Status::NotANumber, 0},
        {"--1", Status::NotANumber, 0},
        {"-", Status::NotANumber, 0},
        {"-+1", Status::NotANumber, 0},
        {"0x", Status::NotANumber, 0},
        {"0x-5", Status::NotANumber, 0},
        {"0x+5", Status::NotANumber, 0},
        {"0x0x5", Status::NotANumber, 0},
        {"1,5", Status::NotANumber, 0},
        {"0b101", Status::NotANumber, 0},
        {"1_000", Status::NotANumber, 0},
        {"\xD9\xA3", Status::NotANumber, 0},
        {std::string("1\0", 2), Status::NotANumber, 0},
    };
    for (const auto& c : cases) {
        const WholeNumber number = WholeNumber::Read(c.text);
        // The quotes in the message make an empty text or a trailing blank visible when a row
        // fails.
        EXPECT_EQ(number.Result(), c.status) << '"' << c.text << '"';
        EXPECT_EQ(number.Value(), c.value) << '"' << c.text << '"';
        // Valid() must be false for both other statuses, so a number held at a limit does not pass
        // as read.
        EXPECT_EQ(number.Valid(), c.status == Status::Valid) << '"' << c.text << '"';
    }
}

// With the caller's bounds, a number that fits 64 bits but misses the range comes back as read:
// "256" against 0 to 255 gives 256, not 255.
TEST(WholeNumber, RangeChecksKeepTheNumberRead)
{
    struct Case {
        std::string text;
        // Both ends belong to the range: 255 passes for 0 to 255, and -128 for -128 to 127.
        std::int64_t min, max;
        Status status;
        std::int64_t value;
    };
    // "1x" yields 0, which lies within 0 to 255, so only the status tells it from a real zero.
    const std::vector<Case> cases = {
        {"255", 0, 255, Status::Valid, 255},
        {"256", 0, 255, Status::OutOfRange, 256},
        {"0x100", 0, 255, Status::OutOfRange, 256},
        {"-1", 0, 255, Status::OutOfRange, -1},
        {"-128", -128, 127, Status::Valid, -128},
        {"-129", -128, 127, Status::OutOfRange, -129},
        {"128", -128, 127, Status::OutOfRange, 128},
        {"1x", 0, 255, Status::NotANumber, 0},
    };
    for (const auto& c : cases) {
        const WholeNumber number = WholeNumber::Read(c.text, c.min, c.max);
        EXPECT_EQ(number.Result(), c.status) << c.text;
        EXPECT_EQ(number.Value(), c.value) << c.text;
    }
}
