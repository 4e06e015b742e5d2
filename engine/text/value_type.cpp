/*
 * Puts value types into words for messages, reads and range-checks typed numbers, and lists the
 * types there are. ReadTyped splits a text into sign and magnitude without regard to any type, and
 * HoldsTyped then decides whether one particular type can hold the result. Every builds its list
 * on first use, and FromShortName searches names made from that same list, so both share one
 * order.
 */
#include "text/value_type.h"

#include <cstdio>

#include <charconv>
#include <string>
#include <vector>

namespace marvek {

std::string ValueType::Name() const
{
    const std::string bytes = std::to_string(Width) + "-byte ";
    const std::string article = Width == 8 ? "an " : "a ";
    switch (Number) {
    case Kind::Integer: return std::string(Signed ? "a signed " : "an unsigned ") + bytes + "value";
    case Kind::Float: return article + bytes + "float";
    case Kind::Bcd: return article + bytes + "BCD value";
    }
    return {};
}

std::string ValueType::WidthsText()
{
    std::string text;
    for (std::size_t i = 0; i < Widths.size(); ++i) {
        text += i == 0 ? "" : i + 1 == Widths.size() ? " or " : ", ";
        text += std::to_string(Widths[i]);
    }
    return text;
}

ValueType::Typed ValueType::ReadTyped(std::string_view text)
{
    Typed number;
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '-') {
        number.Negative = true;
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // The one sign allowed is already gone, so "--5" and "0x-5" stay NotANumber. A bare "0x" is
    // too short for the hex branch and fails below, where decimal reading stops at the x.
    if (digits.empty() || digits.front() == '-' || digits.front() == '+') {
        return number;
    }
    // On overflow from_chars still moves past all the digits, so testing for leftover characters
    // first makes an overlong number with a trailing letter NotANumber rather than TooLarge.
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number.Magnitude, base);
    if (result.ptr != digits.data() + digits.size()) {
        return number;
    }
    if (result.ec == std::errc::result_out_of_range) {
        number.Status = Typed::Read::TooLarge;
    } else if (result.ec == std::errc()) {
        number.Status = Typed::Read::Number;
    }
    return number;
}

bool ValueType::HoldsTyped(const Typed& number) const
{
    if (number.Status != Typed::Read::Number) {
        return false;
    }
    const int bits = 8 * Width;
    if (!Signed) {
        // Minus zero counts as 0. The width test comes first because shifting a 64-bit number by
        // 64 is undefined.
        return (!number.Negative || number.Magnitude == 0) && (bits >= 64 || number.Magnitude >> bits == 0);
    }
    // The negative side reaches one further: at width 1 half is 128, so -128 fits and 128 does
    // not.
    const std::uint64_t half = std::uint64_t{1} << (bits - 1);
    return number.Negative ? number.Magnitude <= half : number.Magnitude < half;
}

std::string ValueType::IntegerRange() const
{
    if (!Signed) {
        return "0 to " + std::to_string(Mask());
    }
    // Kept unsigned, with the minus sign written apart, because at width 8 half is 2^63, which no
    // signed 64-bit integer holds.
    const std::uint64_t half = SignBit();
    std::string text(1, '-');
    text += std::to_string(half);
    text += " to ";
    text += std::to_string(half - 1);
    return text;
}

std::string ValueType::ShortName() const
{
    const char* kind = Number == Kind::Bcd ? "bcd" : Number == Kind::Float ? "f" : Signed ? "s" : "u";
    const char* order = Width == 1 ? "" : BigEndian ? "be" : "le";
    char name[16];
    // BCD names count bytes, the others bits: width 2 gives "bcd2le" but "u16le".
    std::snprintf(name, sizeof name, "%s%d%s", kind, Number == Kind::Bcd ? Width : 8 * Width, order);
    return name;
}

std::optional<ValueType> ValueType::FromShortName(std::string_view name)
{
    // Read once a line of a report over several types: the names made once.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> each;
        for (const ValueType& type : Every()) {
            each.push_back(type.ShortName());
        }
        return each;
    }();
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k] == name) {
            // names was filled in the order of Every, so one index serves both.
            return Every()[k];
        }
    }
    return std::nullopt;
}

const std::vector<ValueType>& ValueType::Every()
{
    static const std::vector<ValueType> every = [] {
        std::vector<ValueType> types;
        // Adds the low-byte-first type, then its high-byte-first twin unless it is one byte wide.
        // The integers give 18 types, the floats 4 and BCD 7.
        const auto orders = [&types](ValueType type) {
            types.push_back(type);
            if (type.Width > 1) {
                type.BigEndian = true;
                types.push_back(type);
            }
        };
        for (const int width : Widths) {
            orders({width, false, false, Kind::Integer});
            orders({width, true, false, Kind::Integer});
        }
        orders({4, false, false, Kind::Float});
        orders({8, false, false, Kind::Float});
        for (int width = 1; width <= 4; ++width) {
            orders({width, false, false, Kind::Bcd});
        }
        return types;
    }();
    return every;
}

} // namespace marvek
