// Reading typed numbers, the entry limit, the put-back texts and the width
// change that lowers exact values.

#include "comparer.h"
#include "text/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>
#include <vector>

using marvek::Comparer;

TEST(ReadNumber, LeadingNumberOfATypedText)
{
    struct Case {
        std::string text;
        double value;
    };
    // Spaces, tabs and newlines are skipped wherever they stand, even inside an exponent: 1 e 2
    // reads as 1e2 = 100. A carriage return is not skipped, so it leaves no number and gives 0. An
    // exponent without digits is dropped together with its sign, so 1e+ is 1. A number too large
    // for a double becomes the largest one instead of infinity, and one too small becomes 0.
    const std::vector<Case> cases = {
        {"", 0},           {"12", 12},          {" 1 2", 12},        {"1\t2\n3", 123},   {"12abc", 12},
        {"abc", 0},        {"2.5", 2.5},        {".5", 0.5},         {"5.", 5},          {"1.2.3", 1.2},
        {"-5", -5},        {"+7", 7},           {"- 3", -3},         {"1e3", 1000},      {"1E3", 1000},
        {"2.5e-1", 0.25},  {"1e", 1},           {"1e+", 1},          {"1ex", 1},         {"-", 0},
        {".", 0},          {"e", 0},            {"e5", 0},           {"--1", 0},         {"1 e 2", 100},
        {"0x10", 0},       {"1,5", 1},          {"4294967296", 4294967296.0},            {"\r5", 0},
        {"1e400", DBL_MAX}, {"-1e400", -DBL_MAX}, {"1e-400", 0},     {"-1e30", -1e30},   {"\xC3\xA9" "5", 0},
        {"7\xC3\xA9", 7},  {std::string(10000, '9'), DBL_MAX},   {"0." + std::string(9000, '0') + "1", 0},
        {"1e99999999999999999999", DBL_MAX},
    };
    for (const auto& c : cases) {
        // The message shows at most 40 characters, since two of the texts are thousands of digits
        // long.
        EXPECT_EQ(Comparer::ReadNumber(c.text), c.value) << '"' << c.text.substr(0, 40) << '"';
    }
}

TEST(ShortestDecimal, FifteenDigitsWithoutExponentForEntries)
{
    struct Case {
        double value;
        const char* text;
    };
    // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 is stored slightly
    // above 0.3 and prints as 0.3. The half in 1e14 + 0.5 would be a sixteenth digit and is lost.
    // Numbers with more than fifteen digits before the point take an exponent, while 0.00001 does
    // not, and negative zero prints without its sign. The way back is compared as text because the
    // doubles may differ.
    const std::vector<Case> cases = {
        {0, "0"},         {23, "23"},          {23.5, "23.5"},      {4294967296.0, "4294967296"},
        {256, "256"},     {-5, "-5"},          {0.1 + 0.2, "0.3"},  {0.00001, "0.00001"},
        {1.0 / 3, "0.333333333333333"},          {123456789012345678.0, "1.23456789012346e+17"},
        {-1e30, "-1e+30"}, {-0.0, "0"},         {1e14 + 0.5, "100000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marvek::ShortestDecimal(c.value), c.text) << c.value;
        // Every text reads back as the value at 15 digits.
        EXPECT_EQ(marvek::ShortestDecimal(Comparer::ReadNumber(c.text)), c.text);
    }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour)
{
    struct Case {
        double value;
        std::int64_t rounded;
    };
    // 2.5 lies midway between 2 and 3 and goes to the even 2, and 3.5 goes to 4; 2.4999 is no half
    // and simply goes to the nearest. Values outside 64 bits stop at the smallest or largest
    // integer, since converting such a double directly is undefined in C++.
    const std::vector<Case> cases = {
        {2.5, 2},   {3.5, 4},   {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {0.5, 0}, {1.5, 2},
        {-1e30, std::numeric_limits<std::int64_t>::min()}, {1e30, std::numeric_limits<std::int64_t>::max()},
        {-DBL_MAX, std::numeric_limits<std::int64_t>::min()}, {4294967296.0, 4294967296},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(marvek::RoundHalfEven(c.value), c.rounded) << c.value;
    }
}

TEST(EntryRules, LimitIs256ToThePowerOfTheWidth)
{
    struct Case {
        int width;
        const char* passes;
        const char* refused;
    };
    // The limit itself passes, although it is one more than a window can hold: 256 at width 1,
    // where the largest byte is 255. The refused 256.5 would round to 256, so the limit must be
    // checked before rounding.
    const std::vector<Case> cases = {
        {1, "256", "256.5"},
        {2, "65536", "65537"},
        {3, "16777216", "16777217"},
        {4, "4294967296", "4294967297"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Comparer comparer;
        // The width comes before the entries because the limit follows from it.
        comparer.SetByteSize(c.width);
        EXPECT_TRUE(comparer.ApplyZeroText(c.passes).Accepted);
        EXPECT_EQ(comparer.ZeroValue(), static_cast<std::int64_t>(Comparer::EntryLimit(c.width)));
        const auto zero = comparer.ApplyZeroText(c.refused);
        EXPECT_FALSE(zero.Accepted);
        EXPECT_EQ(zero.Warning, marvek::Message::Warning("Raise byte level if you want a higher zero value"));
        // A refusal hands back the text of the entry accepted before it, here the limit itself.
        EXPECT_EQ(zero.Replacement, comparer.ZeroText());
        EXPECT_TRUE(comparer.ApplyExactText(1, c.passes).Accepted);
        const auto exact = comparer.ApplyExactText(1, c.refused);
        EXPECT_FALSE(exact.Accepted);
        EXPECT_EQ(exact.Warning, marvek::Message::Warning("Raise byte level if you want to search a higher value"));
        EXPECT_EQ(exact.Replacement, c.passes);
    }
}

TEST(EntryRules, ZeroEntries)
{
    Comparer comparer;
    // A refused first entry puts back the digit 0, which then commits.
    auto outcome = comparer.ApplyZeroText("999");
    ASSERT_FALSE(outcome.Accepted);
    EXPECT_EQ(outcome.Replacement, "0");
    // A refusal stores nothing; the replacement takes effect only when it is committed.
    EXPECT_TRUE(comparer.ZeroText().empty());
    comparer.CommitZeroText(outcome.Replacement);
    EXPECT_EQ(comparer.ZeroText(), "0");
    EXPECT_EQ(comparer.ZeroValue(), 0);

    EXPECT_TRUE(comparer.ApplyZeroText("2.5").Accepted);
    // The value is rounded half to even, 2.5 to 2, while the text keeps what was typed.
    EXPECT_EQ(comparer.ZeroValue(), 2);
    EXPECT_EQ(comparer.ZeroText(), "2.5");
    // Negative entries pass: the limit bounds entries from above only.
    EXPECT_TRUE(comparer.ApplyZeroText("-5").Accepted);
    EXPECT_EQ(comparer.ZeroValue(), -5);
    // A refusal puts back the value with its sign and changes nothing.
    outcome = comparer.ApplyZeroText("1000");
    EXPECT_EQ(outcome.Replacement, "-5");
    EXPECT_EQ(comparer.ZeroText(), "-5");
    // Negative beyond 64 bits saturates and still passes.
    EXPECT_TRUE(comparer.ApplyZeroText("-1e30").Accepted);
    EXPECT_EQ(comparer.ZeroValue(), std::numeric_limits<std::int64_t>::min());
    // 1e400 reads as the largest double, which is far above the limit of 256.
    EXPECT_FALSE(comparer.ApplyZeroText("1e400").Accepted);
}

TEST(EntryRules, ExactEntries)
{
    Comparer comparer;
    // A refused first entry puts back an empty text, which commits 0.
    auto outcome = comparer.ApplyExactText(0, "300");
    ASSERT_FALSE(outcome.Accepted);
    EXPECT_EQ(outcome.Replacement, "");
    // The slot is still unset after the refusal. Committing the empty replacement sets it to 0,
    // and from then on it counts as a chosen value.
    EXPECT_FALSE(comparer.ExactValues()[0].has_value());
    comparer.CommitExactText(0, outcome.Replacement);
    ASSERT_TRUE(comparer.ExactValues()[0].has_value());
    EXPECT_EQ(*comparer.ExactValues()[0], 0.0);

    EXPECT_TRUE(comparer.ApplyExactText(1, "2.5").Accepted);
    // Exact values keep their fraction, unlike the zero value, which is rounded to an integer.
    EXPECT_EQ(*comparer.ExactValues()[1], 2.5);
    outcome = comparer.ApplyExactText(1, "257");
    EXPECT_EQ(outcome.Replacement, "2.5");
    EXPECT_EQ(*comparer.ExactValues()[1], 2.5);
    EXPECT_TRUE(comparer.ApplyExactText(1, "-5").Accepted);
    EXPECT_EQ(*comparer.ExactValues()[1], -5.0);
}

TEST(EntryRules, LoweringTheWidthLowersSetExactValues)
{
    Comparer comparer;
    comparer.SetByteSize(2);
    ASSERT_TRUE(comparer.ApplyExactText(0, "500").Accepted);
    ASSERT_TRUE(comparer.ApplyExactText(1, "300").Accepted);
    ASSERT_TRUE(comparer.ApplyZeroText("300").Accepted);

    // The result lists each changed slot with its new text: 500 and 300 both exceed 256, the limit
    // of width 1.
    EXPECT_EQ(comparer.SetByteSize(1), (std::vector<marvek::PutBack>{{0, "256"}, {1, "256"}}));
    EXPECT_EQ(*comparer.ExactValues()[0], 256.0);
    EXPECT_EQ(*comparer.ExactValues()[1], 256.0);
    // The zero value is not lowered with the width and may stay above the limit.
    EXPECT_EQ(comparer.ZeroValue(), 300);
    // Raising the width changes no value, so the 500 entered at first does not come back.
    EXPECT_TRUE(comparer.SetByteSize(2).empty());
    EXPECT_EQ(*comparer.ExactValues()[0], 256.0);

    // Only values above the new limit change; unset slots stay unset.
    Comparer partial;
    partial.SetByteSize(3);
    ASSERT_TRUE(partial.ApplyExactText(1, "70000").Accepted);
    // 70000 is above 65536, the limit of width 2; the unset slot 0 does not appear in the list.
    EXPECT_EQ(partial.SetByteSize(2), (std::vector<marvek::PutBack>{{1, "65536"}}));
    EXPECT_FALSE(partial.ExactValues()[0].has_value());
}

TEST(EntryRules, ZeroValueAboveALoweredLimitWarnsTwice)
{
    // Width 2, zero value 300, then width 1: a refused entry puts back 300,
    // which is itself above the limit, so the put-back is refused as well.
    Comparer comparer;
    comparer.SetByteSize(2);
    ASSERT_TRUE(comparer.ApplyZeroText("300").Accepted);
    comparer.SetByteSize(1);
    const auto first = comparer.ApplyZeroText("999");
    ASSERT_FALSE(first.Accepted);
    EXPECT_EQ(first.Replacement, "300");
    const auto nested = comparer.ApplyZeroText(first.Replacement);
    ASSERT_FALSE(nested.Accepted);
    EXPECT_EQ(nested.Replacement, "300");
    // Applying the replacement again would be refused each time with the same 300. A commit takes
    // the text without checking the limit, which ends the exchange.
    comparer.CommitZeroText("300");
    EXPECT_EQ(comparer.ZeroValue(), 300);
}
