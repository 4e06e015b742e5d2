#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvek {

// How the bytes of one window are read as a value: what kind of number it
// is, its width, whether an integer is two's complement, and whether its most
// significant byte comes first.
//
// A value travels through the scan, its sinks, the reports and the search as
// its raw bits: the window's bytes read in the type's byte order as an
// unsigned number, zero-extended to 64 bits. Nothing is lost that way (a
// float's exact bits, a BCD byte that holds no digits); the type beside the
// bits says what they mean. The rules compare values in one of two forms:
// integers and BCD as an unsigned key (Key), floats as a double (Real).
//
// The type also owns the widths there are and which kind has which, its
// name in messages, and how a patch or a cheat writes it (Bits) and reads
// the numbers typed for it (ReadTyped).
struct ValueType {
    enum class Kind : std::uint8_t {
        Integer,  // 1 to 4 or 8 bytes, unsigned or two's complement
        Float,    // IEEE 754 binary32 at 4 bytes, binary64 at 8
        Bcd,      // packed BCD, two decimal digits a byte, 1 to 4 bytes
    };

    int Width = 1;
    bool Signed = false;  // integers only
    bool BigEndian = false;
    Kind Number = Kind::Integer;

    // A number as typed for a patch or a cheat: decimal, or hex after 0x,
    // after an optional minus sign.
    struct Typed {
        enum class Read { Number, NotANumber, TooLarge };
        Read Status = Read::NotANumber;
        bool Negative = false;
        std::uint64_t Magnitude = 0;
    };

    // Every width a value can have, narrowest first: the choices the front
    // ends offer and the widths a saved search may name.
    static constexpr std::array<int, 5> Widths = {1, 2, 3, 4, 8};

    bool operator==(const ValueType&) const = default;

    bool IsInteger() const { return Number == Kind::Integer; }
    bool IsFloat() const { return Number == Kind::Float; }
    bool IsBcd() const { return Number == Kind::Bcd; }
    // Whether the width, the sign and the kind go together.
    bool Valid() const { return KindHasWidth(Number, Width) && (IsInteger() || !Signed); }

    // Widths as a message lists them: "1, 2, 3, 4 or 8".
    static std::string WidthsText();
    // Whether `width` is one of Widths.
    static constexpr bool KnownWidth(int width)
    {
        for (const int known : Widths) {
            if (known == width) {
                return true;
            }
        }
        return false;
    }
    // Whether values of `kind` can be `width` bytes wide: an integer any
    // width, a float 4 or 8, BCD 1 to 4.
    static constexpr bool KindHasWidth(Kind kind, int width)
    {
        switch (kind) {
        case Kind::Integer: return KnownWidth(width);
        case Kind::Float: return width == 4 || width == 8;
        case Kind::Bcd: return width >= 1 && width <= 4;
        }
        return false;
    }
    // The width of `kind` when none is chosen: 4 for a float, else 1.
    static constexpr int DefaultWidth(Kind kind) { return kind == Kind::Float ? 4 : 1; }
    // `width` when `kind` has it, else the width the kind takes instead: 4.
    static constexpr int NearestWidth(Kind kind, int width) { return KindHasWidth(kind, width) ? width : 4; }
    // The narrowest of Widths wider than `width`; the widest past the end.
    static constexpr int WiderWidth(int width)
    {
        for (const int known : Widths) {
            if (known > width) {
                return known;
            }
        }
        return Widths.back();
    }

    // "an unsigned 2-byte value", "a 4-byte float", "an 8-byte float",
    // "a 2-byte BCD value".
    std::string Name() const;
    // Its short name, as a hunt over several types names it: "u8", "s8",
    // "u16le", "s32be", "u64le", "f32le", "f64be", "bcd1", "bcd2be"; a
    // value of one byte has no byte order.
    std::string ShortName() const;
    // The type of a short name; nothing for a name no type has.
    static std::optional<ValueType> FromShortName(std::string_view name);
    // Every type there is (29), in the order a hunt over several types lists
    // them at one offset: integers by width, unsigned before signed, low
    // byte first before high; then floats (binary32, binary64), then BCD by
    // width; each in both byte orders.
    static const std::vector<ValueType>& Every();
    // How a patch or a cheat writes the value: an integer as it is, a float
    // or a BCD value as the unsigned integer of its bits, of the same width
    // and byte order.
    ValueType Bits() const { return {Width, Signed && IsInteger(), BigEndian, Kind::Integer}; }

    // Reads a number as typed; a magnitude past 64 bits is TooLarge.
    static Typed ReadTyped(std::string_view text);
    // Integers: whether a window holds the number typed (see Holds).
    bool HoldsTyped(const Typed& number) const;
    // Integers: the smallest and the largest value, "0 to 255", "-128 to 127".
    std::string IntegerRange() const;

    // Every bit a window of this width can hold.
    std::uint64_t Mask() const { return Width >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * Width)) - 1; }
    // The raw bits of the bytes of a window; the caller provides them all.
    std::uint64_t Read(const unsigned char* bytes) const
    {
        std::uint64_t raw = 0;
        for (int i = 0; i < Width; ++i) {
            raw = raw << 8 | bytes[BigEndian ? i : Width - 1 - i];
        }
        return raw;
    }
    // The byte at offset `index` of the window that holds `raw`.
    unsigned char ByteOf(std::uint64_t raw, int index) const
    {
        const int shift = BigEndian ? 8 * (Width - 1 - index) : 8 * index;
        return static_cast<unsigned char>((raw >> shift) & 0xFF);
    }

    // Whether the rules can compare the value at all: a NaN and a BCD byte
    // with a nibble above 9 match nothing.
    bool Comparable(std::uint64_t raw) const
    {
        switch (Number) {
        case Kind::Integer: return true;
        case Kind::Float: return !std::isnan(Real(raw));
        case Kind::Bcd: return BcdDigits(raw);
        }
        return false;
    }
    // Integers and BCD: a key whose order and differences are the values'.
    // An unsigned integer is its own key, a signed one has its sign bit
    // flipped (so that -128 is key 0 at width 1), a BCD value is its
    // decimal number.
    std::uint64_t Key(std::uint64_t raw) const { return IsBcd() ? BcdValue(raw) : raw ^ SignBit(); }
    // The raw bits of the integer or BCD value with key `key`.
    std::uint64_t RawOfKey(std::uint64_t key) const { return IsBcd() ? BcdRaw(key) : (key ^ SignBit()) & Mask(); }
    // Floats: the value; a binary32 widens exactly.
    double Real(std::uint64_t raw) const
    {
        if (Width == 4) {
            return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(raw)));
        }
        return std::bit_cast<double>(raw);
    }
    // The raw bits of a float, rounded to the type's precision.
    std::uint64_t RawOfReal(double value) const
    {
        if (Width == 4) {
            return std::bit_cast<std::uint32_t>(static_cast<float>(value));
        }
        return std::bit_cast<std::uint64_t>(value);
    }

    // Integers: the value as a signed number (an unsigned 8-byte value of
    // 2^63 or more comes out negative; see Key for its order).
    std::int64_t Whole(std::uint64_t raw) const
    {
        if (!Signed || Width >= 8) {
            return static_cast<std::int64_t>(raw);
        }
        const std::uint64_t sign = std::uint64_t{1} << (8 * Width - 1);
        return static_cast<std::int64_t>((raw ^ sign) - sign);
    }
    // Integers: whether a window holds `value`, and the raw bits that do.
    bool Holds(std::int64_t value) const
    {
        if (Width >= 8) {
            return Signed || value >= 0;
        }
        const std::int64_t bits = 8 * Width;
        return Signed ? value >= -(std::int64_t{1} << (bits - 1)) && value < (std::int64_t{1} << (bits - 1))
                      : value >= 0 && value < (std::int64_t{1} << bits);
    }
    std::uint64_t RawOf(std::int64_t value) const { return static_cast<std::uint64_t>(value) & Mask(); }
    // Integers: the smallest and the largest value, as their raw bits.
    std::uint64_t MinRaw() const { return Signed ? SignBit() : 0; }
    std::uint64_t MaxRaw() const { return Signed ? Mask() >> 1 : Mask(); }

    // True when no nibble of `raw` is above 9. A nibble is above 9 when its
    // top bit is set together with one of the two below it.
    static constexpr bool BcdDigits(std::uint64_t raw)
    {
        return (raw & ((raw << 1) | (raw << 2)) & 0x8888888888888888ull) == 0;
    }
    // The decimal number of up to 8 BCD digits: each byte's two digits,
    // then pairs of bytes, then the two halves.
    static constexpr std::uint64_t BcdValue(std::uint64_t raw)
    {
        std::uint64_t x = raw & 0xFFFFFFFFull;
        x = (x & 0x0F0F0F0Full) + ((x >> 4) & 0x0F0F0F0Full) * 10;
        x = (x & 0x00FF00FFull) + ((x >> 8) & 0x00FF00FFull) * 100;
        return (x & 0xFFFFull) + (x >> 16) * 10000;
    }
    // The BCD bits of a decimal number of up to 8 digits.
    static constexpr std::uint64_t BcdRaw(std::uint64_t value)
    {
        std::uint64_t raw = 0;
        for (int shift = 0; shift < 64 && value != 0; shift += 4) {
            raw |= (value % 10) << shift;
            value /= 10;
        }
        return raw;
    }

    // The bit Key flips: a signed integer's sign bit, else none.
    std::uint64_t SignBit() const { return IsInteger() && Signed ? std::uint64_t{1} << (8 * Width - 1) : 0; }
};

} // namespace marvek
