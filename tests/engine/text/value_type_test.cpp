// The value type's own rules: which kind has which width, the width a kind
// takes instead, the bits a patch writes, and the numbers typed for it.

#include "text/value_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using marvek::ValueType;
using Kind = ValueType::Kind;

TEST(ValueType, EachKindHasItsWidthsAndTakesFourInstead)
{
    struct Case {
        Kind kind;
        std::vector<int> widths; // of 0 to 9, those the kind has
        int byDefault;
    };
    for (const Case& c : std::vector<Case>{
             {Kind::Integer, {1, 2, 3, 4, 8}, 1},
             {Kind::Float, {4, 8}, 4},
             {Kind::Bcd, {1, 2, 3, 4}, 1},
         }) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(ValueType::DefaultWidth(c.kind), c.byDefault);
        for (int width = 0; width <= 9; ++width) {
            const bool has = std::find(c.widths.begin(), c.widths.end(), width) != c.widths.end();
            EXPECT_EQ(ValueType::KindHasWidth(c.kind, width), has) << width;
            EXPECT_EQ((ValueType{width, false, false, c.kind}.Valid()), has) << width;
            // Only an integer has a sign.
            EXPECT_EQ((ValueType{width, true, false, c.kind}.Valid()), has && c.kind == Kind::Integer) << width;
            if (width >= 1 && width <= 8) {
                EXPECT_EQ(ValueType::NearestWidth(c.kind, width), has ? width : 4) << width;
            }
        }
    }
    std::vector<int> known;
    for (int width = 1; width < 8; width = ValueType::WiderWidth(width)) {
        known.push_back(width);
    }
    known.push_back(8);
    EXPECT_EQ(known, std::vector<int>(ValueType::Widths.begin(), ValueType::Widths.end()));
    EXPECT_EQ(ValueType::WidthsText(), "1, 2, 3, 4 or 8");
}

TEST(ValueType, PatchesWriteTheBitsOfFloatsAndBcdAsUnsignedIntegers)
{
    const ValueType single{4, false, true, Kind::Float};
    EXPECT_EQ(single.Bits(), (ValueType{4, false, true, Kind::Integer}));
    EXPECT_EQ(single.Name(), "a 4-byte float");
    EXPECT_EQ(single.Bits().Name(), "an unsigned 4-byte value");
    EXPECT_EQ((ValueType{8, false, false, Kind::Float}.Name()), "an 8-byte float");
    EXPECT_EQ((ValueType{2, false, false, Kind::Bcd}.Bits().IntegerRange()), "0 to 65535");
    const ValueType signedWord{2, true};
    EXPECT_EQ(signedWord.Bits(), signedWord);
    EXPECT_EQ(signedWord.Name(), "a signed 2-byte value");
    EXPECT_EQ(signedWord.IntegerRange(), "-32768 to 32767");
    EXPECT_EQ((ValueType{8, true}.IntegerRange()), "-9223372036854775808 to 9223372036854775807");
    EXPECT_EQ(ValueType{8}.IntegerRange(), "0 to 18446744073709551615");
}

TEST(ValueType, TypedNumbersAndWhetherTheyFit)
{
    using Read = ValueType::Typed::Read;
    struct Case {
        const char* text;
        Read status;
        bool negative;
        unsigned long long magnitude;
        bool fitsUnsignedByte;
        bool fitsSignedByte;
    };
    for (const Case& c : std::vector<Case>{
             {"255", Read::Number, false, 255, true, false},
             {"0xfF", Read::Number, false, 255, true, false},
             {"0X7f", Read::Number, false, 127, true, true},
             {"-128", Read::Number, true, 128, false, true},
             {"-129", Read::Number, true, 129, false, false},
             {"-0", Read::Number, true, 0, true, true},
             {"256", Read::Number, false, 256, false, false},
             {"18446744073709551615", Read::Number, false, 18446744073709551615ull, false, false},
             {"18446744073709551616", Read::TooLarge, false, 0, false, false},
             {"0x", Read::NotANumber, false, 0, false, false},
             {"", Read::NotANumber, false, 0, false, false},
             {"-", Read::NotANumber, true, 0, false, false},
             {"--1", Read::NotANumber, true, 0, false, false},
             {"+1", Read::NotANumber, false, 0, false, false},
             {"0x-1", Read::NotANumber, false, 0, false, false},
             {"12a", Read::NotANumber, false, 0, false, false},
             {" 1", Read::NotANumber, false, 0, false, false},
         }) {
        SCOPED_TRACE(c.text);
        const ValueType::Typed number = ValueType::ReadTyped(c.text);
        EXPECT_EQ(number.Status, c.status);
        EXPECT_EQ(number.Negative, c.negative);
        if (c.status == Read::Number) {
            EXPECT_EQ(number.Magnitude, c.magnitude);
        }
        EXPECT_EQ(ValueType{1}.HoldsTyped(number), c.fitsUnsignedByte);
        EXPECT_EQ((ValueType{1, true}.HoldsTyped(number)), c.fitsSignedByte);
    }
    EXPECT_TRUE(ValueType{8}.HoldsTyped(ValueType::ReadTyped("18446744073709551615")));
    EXPECT_TRUE((ValueType{8, true}.HoldsTyped(ValueType::ReadTyped("-9223372036854775808"))));
    EXPECT_FALSE((ValueType{8, true}.HoldsTyped(ValueType::ReadTyped("9223372036854775808"))));
}

TEST(ValueType, EveryTypeByItsShortNameInTheOrderOfAHunt)
{
    const std::vector<std::string> names = {
        "u8",     "s8",     "u16le",  "u16be",  "s16le",  "s16be", "u24le", "u24be", "s24le", "s24be",
        "u32le",  "u32be",  "s32le",  "s32be",  "u64le",  "u64be", "s64le", "s64be", "f32le", "f32be",
        "f64le",  "f64be",  "bcd1",   "bcd2le", "bcd2be", "bcd3le", "bcd3be", "bcd4le", "bcd4be"};
    std::vector<std::string> got;
    for (const ValueType& type : ValueType::Every()) {
        EXPECT_TRUE(type.Valid()) << type.ShortName();
        got.push_back(type.ShortName());
        EXPECT_EQ(ValueType::FromShortName(type.ShortName()), type);
    }
    EXPECT_EQ(got, names);
    const ValueType be{2, true, true, ValueType::Kind::Integer};
    EXPECT_EQ(ValueType::FromShortName("s16be"), be);
    for (const char* unknown : {"u16", "s8le", "f16le", "bcd5le", "U8", ""}) {
        EXPECT_FALSE(ValueType::FromShortName(unknown).has_value()) << unknown;
    }
}
