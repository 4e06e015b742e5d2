// Values as text and text as values, per type: the edges of every type,
// the texts that are refused and why, and that every written float reads
// back to the same bits.

#include "report/value_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using marvek::ValueText;
using marvek::ValueType;
using Kind = ValueType::Kind;

namespace {

// Sets only the kind, width in bytes and signedness. Whatever else a ValueType holds keeps its
// default, so the tests below work on raw bits as plain numbers.
ValueType Type(Kind kind, int width, bool isSigned = false)
{
    ValueType type;
    type.Number = kind;
    type.Width = width;
    type.Signed = isSigned;
    return type;
}

} // namespace

// Each row is checked in both directions, Text from raw to text and Read from text back to raw. A
// row therefore needs the exact text that Text writes; another spelling of the same value would
// fail the first check.
TEST(ValueText, WritesAndReadsTheEdgesOfEveryType)
{
    struct Case {
        ValueType type;
        std::uint64_t raw;
        const char* text;
    };
    const ValueType u1 = Type(Kind::Integer, 1), s1 = Type(Kind::Integer, 1, true);
    const ValueType u8 = Type(Kind::Integer, 8), s8 = Type(Kind::Integer, 8, true), s3 = Type(Kind::Integer, 3, true);
    const ValueType f4 = Type(Kind::Float, 4), f8 = Type(Kind::Float, 8);
    const ValueType b1 = Type(Kind::Bcd, 1), b2 = Type(Kind::Bcd, 2), b4 = Type(Kind::Bcd, 4);
    // The raw bits fill only the low bytes of the type's width, so -1 as s1 is 0xFF and not 64 set
    // bits. The sign comes from the top bit of that width: s3 0x800000 is 8388608 - 16777216 =
    // -8388608. BCD holds one decimal digit per nibble, so 0x1234 is "1234", and leading zeros are
    // dropped, so 0x07 is "7".
    const std::vector<Case> cases = {
        {u1, 0, "0"},
        {u1, 255, "255"},
        {s1, 0x80, "-128"},
        {s1, 0x7F, "127"},
        {s1, 0xFF, "-1"},
        {s3, 0x800000, "-8388608"},
        {u8, ~std::uint64_t{0}, "18446744073709551615"},
        {u8, std::uint64_t{1} << 63, "9223372036854775808"},
        {s8, std::uint64_t{1} << 63, "-9223372036854775808"},
        {s8, ~std::uint64_t{0} >> 1, "9223372036854775807"},
        {s8, ~std::uint64_t{0}, "-1"},
        {f4, 0x3FC00000, "1.5"},
        {f4, 0xBFC00000, "-1.5"},
        {f4, 0x3DCCCCCD, "0.1"},
        {f4, 0x80000000, "-0"},
        {f4, 0x7F800000, "inf"},
        {f4, 0xFF800000, "-inf"},
        {f4, 0x7F7FFFFF, "3.4028235e+38"},
        {f4, 0x00000001, "1e-45"},
        {f4, 0x00800000, "1.1754944e-38"},
        {f4, 0x451C4000, "2500"},
        {f8, std::bit_cast<std::uint64_t>(0.1), "0.1"},
        {f8, std::bit_cast<std::uint64_t>(-0.0), "-0"},
        {f8, std::bit_cast<std::uint64_t>(std::numeric_limits<double>::max()), "1.7976931348623157e+308"},
        {f8, 1, "5e-324"},
        {f8, std::bit_cast<std::uint64_t>(std::numeric_limits<double>::infinity()), "inf"},
        {f8, std::bit_cast<std::uint64_t>(1e300), "1e+300"},
        {b1, 0x99, "99"},
        {b1, 0x07, "7"},
        {b2, 0x9999, "9999"},
        {b2, 0x1234, "1234"},
        {b4, 0x99999999, "99999999"},
        {b4, 0x00000100, "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as " + c.type.Name());
        EXPECT_EQ(ValueText::Text(c.type, c.raw), c.text);
        std::string why;
        const auto read = ValueText::Read(c.type, c.text, why);
        // Has to be an ASSERT, since the next line dereferences the optional; a failure ends the
        // whole test, later rows included.
        ASSERT_TRUE(read.has_value()) << why;
        // Comparing bits rather than numbers tells -0 (0x80000000) from 0, which compare equal as
        // floats.
        EXPECT_EQ(*read, c.raw);
    }
}

// Checked in the writing direction only: "nan" is a text that Read refuses for a float.
TEST(ValueText, WritesWhatHoldsNoValue)
{
    const ValueType f4 = Type(Kind::Float, 4), f8 = Type(Kind::Float, 8), b2 = Type(Kind::Bcd, 2);
    EXPECT_EQ(ValueText::Text(f4, 0x7FC00000), "nan");
    // The lowest bit is set besides the usual NaN pattern, yet the text is the same, so a NaN's
    // payload does not survive in the text.
    EXPECT_EQ(ValueText::Text(f8, 0x7FF8000000000001), "nan");
    // A BCD window with a nibble above 9: its nibbles, all of them.
    EXPECT_EQ(ValueText::Text(b2, 0x12A4), "12A4");
    // Leading zeros stay here, unlike in valid BCD, where 0x00000100 is written as "100".
    EXPECT_EQ(ValueText::Text(b2, 0x00F0), "00F0");
}

TEST(ValueText, EveryWrittenFloatReadsBackToItsBits)
{
    // Bit patterns across the whole range, the two zeros and infinities
    // among them; NaNs are left out, as they never read back as a value.
    const ValueType f4 = Type(Kind::Float, 4), f8 = Type(Kind::Float, 8);
    // A fixed seed gives the same patterns on every run. It must not be 0, because the shifts and
    // XORs below would then yield 0 forever.
    std::uint64_t x = 0x9E3779B97F4A7C15;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        for (const ValueType& type : {f4, f8}) {
            // A 4-byte type takes the low 32 bits with the upper half cleared; otherwise the
            // comparison with what Read returns would fail on bits that the type does not have.
            const std::uint64_t raw = type.Width == 4 ? (x & 0xFFFFFFFF) : x;
            // Without this skip a NaN would be written as "nan", refused by Read, and fail the
            // assertion below.
            if (!type.Comparable(raw)) {
                continue;
            }
            const std::string text = ValueText::Text(type, raw);
            std::string why;
            const auto back = ValueText::Read(type, text, why);
            ASSERT_TRUE(back.has_value()) << text << ": " << why;
            ASSERT_EQ(*back, raw) << text;
            // Holds the sampled texts to MaxChars, the length limit that ValueText declares.
            ASSERT_LE(text.size(), ValueText::MaxChars);
        }
    }
}

TEST(ValueText, RefusesTextsThatAreNoValueOfTheType)
{
    struct Case {
        ValueType type;
        const char* text;
        const char* why;
    };
    const ValueType u1 = Type(Kind::Integer, 1), s2 = Type(Kind::Integer, 2, true), u8 = Type(Kind::Integer, 8);
    const ValueType f4 = Type(Kind::Float, 4), f8 = Type(Kind::Float, 8), b2 = Type(Kind::Bcd, 2);
    // Several rows sit one step past an edge: -32769 for s2, 2^64 for u8, 10000 for the four
    // digits of b2. A nonzero float too small for its type, such as 1e-50 as f4, is refused
    // instead of becoming 0.
    const std::vector<Case> cases = {
        {u1, "300", "is out of range: a value must be from 0 to 255 for an unsigned 1-byte value"},
        {u1, "-1", "is out of range: a value must be from 0 to 255 for an unsigned 1-byte value"},
        {u1, "1.5", "is not a number"},
        {u1, "", "is not a number"},
        {s2, "-32769", "is out of range: a value must be from -32768 to 32767 for a signed 2-byte value"},
        {u8, "18446744073709551616", "is out of range: a value must be from 0 to 18446744073709551615 for an unsigned 8-byte value"},
        {f4, "1e40", "does not fit a 4-byte float: its largest value is 3.4028235e+38"},
        {f4, "1e-50", "is too small for a 4-byte float: its smallest value above 0 is 1e-45"},
        {f8, "1e400", "does not fit an 8-byte float: its largest value is 1.7976931348623157e+308"},
        {f8, "-1e-400", "is too small for an 8-byte float: its smallest value above 0 is 5e-324"},
        {f4, "nan", "is NaN, which never matches anything"},
        {f4, "1.5f", "is not a number"},
        {f4, "+1", "is not a number"},
        {f8, "0x10", "is not a number"},
        {b2, "12a", "is not BCD: BCD holds decimal digits only"},
        {b2, "-5", "is below 0: BCD holds no sign"},
        {b2, "10000", "is out of range: a value must be from 0 to 9999 for a 2-byte BCD value"},
        {b2, "0x12", "is not BCD: BCD holds decimal digits only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as " + c.type.Name());
        // Declared anew for each row, so a message left by the row before cannot satisfy the
        // comparison.
        std::string why;
        EXPECT_FALSE(ValueText::Read(c.type, c.text, why).has_value());
        EXPECT_EQ(why, c.why);
    }
}

TEST(ValueText, ReadsAmountsAndTolerances)
{
    const ValueType u1 = Type(Kind::Integer, 1), s1 = Type(Kind::Integer, 1, true), u8 = Type(Kind::Integer, 8);
    const ValueType f4 = Type(Kind::Float, 4), b1 = Type(Kind::Bcd, 1);
    std::string why;
    // The third argument is the lowest amount allowed. Hexadecimal is accepted here for an integer
    // type.
    EXPECT_EQ(ValueText::ReadAmount(u1, "0x10", 1, why), marvek::MatchRule::Number::Whole(16));
    EXPECT_EQ(ValueText::ReadAmount(u8, "18446744073709551615", 0, why)->Key, ~std::uint64_t{0});
    // The key is the decimal number 99, not the BCD bits 0x99, which would be 153.
    EXPECT_EQ(ValueText::ReadAmount(b1, "99", 1, why)->Key, 99u);
    // A float amount is rounded to the type, as its values are.
    EXPECT_EQ(ValueText::ReadAmount(f4, "0.1", 1, why)->Real, static_cast<double>(0.1f));
    EXPECT_EQ(ValueText::ReadAmount(f4, "0", 0, why)->Real, 0.0);

    struct Refusal {
        ValueType type;
        const char* text;
        // For a float, 1 means "above 0" rather than "at least 1": 0.1 is accepted above with a
        // low of 1, while 0 is refused.
        std::uint64_t low;
        const char* why;
    };
    // The upper limit is the type's largest value, so a signed byte stops at 127 although its
    // values lie up to 255 apart.
    const std::vector<Refusal> refusals = {
        {s1, "128", 1, "is out of range: an amount must be from 1 to 127 for a signed 1-byte value"},
        {u1, "0", 1, "is out of range: an amount must be from 1 to 255 for an unsigned 1-byte value"},
        {u1, "-1", 0, "is out of range: an amount must be from 0 to 255 for an unsigned 1-byte value"},
        {b1, "100", 0, "is out of range: an amount must be from 0 to 99 for a 1-byte BCD value"},
        {f4, "-0.5", 0, "is out of range: an amount must be a finite number of 0 or more"},
        {f4, "0", 1, "is out of range: an amount must be a finite number above 0"},
        {f4, "inf", 0, "is out of range: an amount must be a finite number of 0 or more"},
        {u1, "x", 0, "is not a number"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.text);
        EXPECT_FALSE(ValueText::ReadAmount(r.type, r.text, r.low, why).has_value());
        // One string serves all rows, so this also shows that a refusal replaces the earlier
        // message instead of adding to it.
        EXPECT_EQ(why, r.why);
    }

    EXPECT_EQ(ValueText::ReadTolerance("0.25", why), 0.25);
    // A tolerance takes no type and is read as a double. Too large a number becomes infinity and
    // too small a one becomes 0, where Read refuses 1e400 and -1e-400 for an 8-byte float.
    EXPECT_EQ(ValueText::ReadTolerance("1e999", why), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ValueText::ReadTolerance("1e-999", why), 0.0);
    EXPECT_FALSE(ValueText::ReadTolerance("-0.5", why).has_value());
    EXPECT_EQ(why, "is negative: a tolerance must be 0 or more");
    EXPECT_FALSE(ValueText::ReadTolerance("nan", why).has_value());
    EXPECT_EQ(why, "is not a number");
}
