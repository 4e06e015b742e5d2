// The values to write: their bytes in every width, sign and byte order, the
// texts refused with their reasons, and values past the end of a state.

#include "patch/patch_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using marvek::PatchList;
using marvek::StateBytes;
using marvek::ValueType;

namespace {

// "offset:hex bytes" for every write, in the order given.
std::string Written(const PatchList& list)
{
    // Each byte is printed as two digits, high half first, so the text shows the bytes in the
    // order they sit in the state: e7 then 03 prints as "e703".
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const PatchList::Write& write : list.Writes()) {
        if (!text.empty()) {
            text += ' ';
        }
        text += std::to_string(write.Offset);
        text += ':';
        // Width says how many entries of Bytes belong to the value, so a 2-byte value prints four
        // digits.
        for (int i = 0; i < write.Width; ++i) {
            text += digits[write.Bytes[static_cast<std::size_t>(i)] >> 4];
            text += digits[write.Bytes[static_cast<std::size_t>(i)] & 15];
        }
    }
    return text;
}

} // namespace

// Parses a list and compares the bytes it produced. The three fields of the encoding are the width
// in bytes, whether the value is signed, and whether it is big-endian.
TEST(PatchList, ValuesBecomeTheirBytes)
{
    struct Case {
        ValueType encoding;
        const char* list;
        const char* bytes;
    };
    // The first two rows show the byte order: 999 is 0x03E7, stored as e7 03 little-endian and as
    // 03 e7 big-endian, at offset 0x21A4C, which is 137804. The others cover decimal and hex in
    // either letter case, spaces around the parts, negative values in two's complement (-2 in
    // three bytes is fffffe), and the limits of the signed and unsigned ranges.
    const std::vector<Case> cases = {
        {{2, false, false}, "0x21A4C=999", "137804:e703"},
        {{2, false, true}, "0x21A4C=999", "137804:03e7"},
        {{1, false, false}, "0=0, 5 = 255 ,0x10=0xfF", "0:00 5:ff 16:ff"},
        {{1, true, false}, "1=-1,2=-128,3=127", "1:ff 2:80 3:7f"},
        {{3, true, true}, "7=-2", "7:fffffe"},
        {{4, false, false}, "0=4294967295", "0:ffffffff"},
        {{8, false, true}, "8=0x0102030405060708", "8:0102030405060708"},
        {{8, false, false}, "0=18446744073709551615", "0:ffffffffffffffff"},
        {{8, true, false}, "0=-9223372036854775808,8=9223372036854775807",
         "0:0000000000000080 8:ffffffffffffff7f"},
        {{2, false, false}, "0=1,2=2", "0:0100 2:0200"}, // touching, not overlapping
        {{1, false, false}, "4=-0", "4:00"},
    };
    for (const Case& c : cases) {
        PatchList list(c.encoding);
        ASSERT_TRUE(list.Parse(c.list)) << c.list << ": " << list.Error();
        EXPECT_EQ(Written(list), c.bytes) << c.list;
    }
}

TEST(PatchList, AByteOrderSetLaterTurnsEveryValue)
{
    // The layout decides the order once the state is decoded: the values
    // parsed before and those added after are written in it.
    PatchList list(ValueType{4, true, false});
    // One positive and one negative value, so that the reversal is seen on a sign-extended value
    // too: -2 is fffffffe one way round and feffffff the other.
    ASSERT_TRUE(list.Parse("0x10=0x01020304,0x20=-2")) << list.Error();
    list.SetBigEndian(true);
    EXPECT_TRUE(list.GetType().BigEndian);
    ASSERT_TRUE(list.Add(0x30, "0x0A0B")) << list.Error();
    EXPECT_EQ(Written(list), "16:01020304 32:fffffffe 48:00000a0b");
    // Asking for the order already in force must change nothing; a setter that reversed the bytes
    // on each call would turn them back here.
    list.SetBigEndian(true);
    EXPECT_EQ(Written(list), "16:01020304 32:fffffffe 48:00000a0b");
    list.SetBigEndian(false);
    EXPECT_EQ(Written(list), "16:04030201 32:feffffff 48:0b0a0000");

    // A single byte has no order, so the values stay as they were.
    PatchList bytes(ValueType{1, false, false});
    ASSERT_TRUE(bytes.Parse("0=1,1=2")) << bytes.Error();
    bytes.SetBigEndian(true);
    EXPECT_EQ(Written(bytes), "0:01 1:02");
}

TEST(PatchList, RefusedTextsSayWhyAndAddNothing)
{
    struct Case {
        ValueType encoding;
        const char* list;
        const char* reason;
    };
    // The reason is looked for inside the error, so a row may hold the whole message or just the
    // part that matters to it.
    const std::vector<Case> cases = {
        {{1, false, false}, "0=256", "the value 256 at offset 0x0 does not fit an unsigned 1-byte value (0 to 255)"},
        {{1, false, false}, "0x10=-1", "the value -1 at offset 0x10 does not fit an unsigned 1-byte value (0 to 255)"},
        {{1, true, false}, "0=128", "the value 128 at offset 0x0 does not fit a signed 1-byte value (-128 to 127)"},
        {{2, true, false}, "0=-32769", "does not fit a signed 2-byte value (-32768 to 32767)"},
        {{2, true, false}, "0=0xFFFF", "does not fit a signed 2-byte value"},
        {{4, false, false}, "0=0x100000000", "does not fit an unsigned 4-byte value (0 to 4294967295)"},
        {{8, false, false}, "0=18446744073709551616",
         "does not fit an unsigned 8-byte value (0 to 18446744073709551615)"},
        {{8, true, false}, "0=-9223372036854775809", "(-9223372036854775808 to 9223372036854775807)"},
        {{2, false, false}, "0x21A4C=99x", "the value \"99x\" at offset 0x21A4C is not a number (decimal, or hex with 0x)"},
        {{2, false, false}, "0x21A4C=", "the value \"\" at offset 0x21A4C is not a number"},
        {{2, false, false}, "0x=1", "the offset \"0x\" is not a number (decimal, or hex with 0x)"},
        {{2, false, false}, "-4=1", "the offset \"-4\" is not a number"},
        {{2, false, false}, "0x10", "\"0x10\" is not OFFSET=VALUE"},
        {{2, false, false}, "0=1,,2=3", "\"\" is not OFFSET=VALUE"},
        {{2, false, false}, " ", "the list of values to write is empty"},
        {{2, false, false}, "0x10=1,0x11=2", "the values at offsets 0x10 and 0x11 overlap (2-byte values)"},
        {{4, false, false}, "8=1,5=2", "the values at offsets 0x8 and 0x5 overlap"},
        {{0, false, false}, "0=1", "the width must be 1 to 8 bytes, not 0"},
        {{9, false, false}, "0=1", "the width must be 1 to 8 bytes, not 9"},
        {{2, false, false}, "0xFFFFFFFFFFFFFFFF=1", "the offset 0xFFFFFFFFFFFFFFFF is past the end of any state"},
    };
    for (const Case& c : cases) {
        PatchList list(c.encoding);
        // The list first receives one good value, which the refused text must leave in place.
        // Widths outside 1 to 8 skip this step, because with them even "100=1" is refused.
        ASSERT_TRUE(c.encoding.Width < 1 || c.encoding.Width > 8 || list.Parse("100=1")) << list.Error();
        const std::size_t before = list.Writes().size();
        EXPECT_FALSE(list.Parse(c.list)) << c.list;
        EXPECT_NE(list.Error().find(c.reason), std::string::npos) << c.list << ": " << list.Error();
        // Texts such as "0=1,,2=3" begin with a valid value. The count staying the same shows that
        // a refusal drops the whole text, including the part before the mistake.
        EXPECT_EQ(list.Writes().size(), before) << c.list;
    }
}

TEST(PatchList, ApplyWritesUpToTheLastByteAndRefusesPastIt)
{
    // With 16 bytes and a width of 2, offset 14 is the last that fits, since 14 + 2 = 16. The 0xAA
    // filling shows any byte written by mistake.
    StateBytes content(16, 0xAA);
    PatchList fits({2, false, true});
    ASSERT_TRUE(fits.Parse("0=0x0102,14=0x0E0F"));
    std::string error;
    ASSERT_TRUE(fits.Apply(content, error)) << error;
    EXPECT_EQ(content, (StateBytes{1, 2, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 14, 15}));

    // Offset 15 has room for just half of the value and 16 for none of it. 0x100000000 is 2 to the
    // power 32, which would turn into offset 0 if it were cut to 32 bits.
    for (const char* past : {"15=1", "16=1", "0x100000000=1"}) {
        StateBytes untouched(16, 0xAA);
        PatchList list({2, false, false});
        // The value at offset 0 fits and comes first, so a list applied one value at a time would
        // already have changed the state when the second is refused.
        ASSERT_TRUE(list.Parse(std::string("0=7,") + past));
        EXPECT_FALSE(list.Apply(untouched, error)) << past;
        EXPECT_NE(error.find("lies past the end of the decoded state (16 bytes)"), std::string::npos) << error;
        EXPECT_EQ(untouched, StateBytes(16, 0xAA)) << "nothing is written when one value is refused";
    }
}
