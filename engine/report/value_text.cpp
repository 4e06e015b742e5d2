/*
 * Converts between raw bits and text for integer, float and BCD types. Put writes a value, and
 * Read takes a typed or reported text back to raw bits, while ReadAmount and ReadTolerance read
 * the numbers that accompany a match rule. The readers share Magnitude for whole numbers and
 * FloatOf for floats, and must consume the entire text. On refusal they return nothing and set
 * `why` to a phrase that continues a sentence about the text, such as "is not a number".
 */
#include "report/value_text.h"

#include "text/decimal_digits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace marvek {

namespace {

std::string Decimal(std::uint64_t value) { return std::to_string(value); }

// The shortest text of a float of the type.
template <class F>
std::string Shortest(F value)
{
    char text[ValueText::MaxChars];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A whole number in decimal or, after 0x, in hex, with an optional minus
// sign: its magnitude and sign; nothing when the text is no such number.
// `tooLarge` is set for digits beyond 64 bits.
std::optional<std::uint64_t> Magnitude(std::string_view text, bool hexAllowed, bool& negative, bool& tooLarge)
{
    negative = !text.empty() && text[0] == '-';
    tooLarge = false;
    if (negative) {
        text.remove_prefix(1);
    }
    int base = 10;
    // At least one character must follow the prefix; a bare "0x" stays decimal and then fails at
    // the x.
    if (hexAllowed && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // One minus sign is already gone, so a second sign, as in "--5", or nothing at all, as in "-",
    // is no number.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // This comes before the range check because from_chars passes over all the digits even when
    // they overflow. Twenty nines followed by an x are thus no number, while twenty nines alone
    // are too large.
    if (result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    if (result.ec == std::errc::result_out_of_range) {
        tooLarge = true;
        return std::nullopt;
    }
    if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

// Whether a decimal number text that from_chars read, but found beyond a
// type's range, is at least 1 in magnitude (an overflow rather than an
// underflow): the place of its first significant digit plus its exponent.
bool AtLeastOne(std::string_view text)
{
    if (!text.empty() && text[0] == '-') {
        text.remove_prefix(1);
    }
    // find_first_of gives npos when there is no exponent; the minimum turns that into the end of
    // the text.
    const std::size_t e = std::min(text.find_first_of("eE"), text.size());
    const std::string_view mantissa = text.substr(0, e);
    const std::size_t dot = std::min(mantissa.find('.'), mantissa.size());
    const std::string_view whole = mantissa.substr(0, dot);
    // Without a point, dot + 1 would lie beyond the mantissa and substr would throw, hence the
    // minimum.
    const std::string_view fraction = mantissa.substr(std::min(dot + 1, mantissa.size()));
    std::int64_t place = 0;  // of the first significant digit: 0 for the ones, -1 for the tenths
    if (const std::size_t first = whole.find_first_not_of('0'); first != std::string_view::npos) {
        place = static_cast<std::int64_t>(whole.size() - first) - 1;
    } else if (const std::size_t tenth = fraction.find_first_not_of('0'); tenth != std::string_view::npos) {
        place = -static_cast<std::int64_t>(tenth) - 1;
    } else {
        return false;
    }
    std::int64_t exponent = 0;
    if (e + 1 < text.size()) {
        std::string_view digits = text.substr(e + 1);
        const bool negative = digits[0] == '-';
        if (digits[0] == '-' || digits[0] == '+') {
            digits.remove_prefix(1);
        }
        if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec != std::errc() ||
            exponent > (std::int64_t{1} << 40)) {
            return !negative;  // an exponent that large decides alone
        }
        exponent = negative ? -exponent : exponent;
    }
    // "0.001e400" has its first significant digit at place -3, and -3 + 400 = 397 means an
    // overflow. "1000e-400" gives 3 - 400 = -397, an underflow.
    return place + exponent >= 0;
}

// A float text rounded to the type: its value as a double; nothing, with
// the reason, when it is no finite or infinite number the type holds.
std::optional<double> FloatOf(const ValueType& type, std::string_view text, std::string& why)
{
    const char* const end = text.data() + text.size();
    double value = 0;
    std::errc error{};
    const char* stop = nullptr;
    // A four-byte float is parsed as float directly. Going through double would round twice and
    // could end on a neighbouring value.
    if (type.Width == 4) {
        float single = 0;
        const auto result = std::from_chars(text.data(), end, single, std::chars_format::general);
        error = result.ec;
        stop = result.ptr;
        value = single;
    } else {
        const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
        error = result.ec;
        stop = result.ptr;
    }
    // Trailing characters are checked before the range, so "1e999x" is reported as no number
    // rather than as too large.
    if (text.empty() || stop != end || (error != std::errc() && error != std::errc::result_out_of_range)) {
        why = "is not a number";
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        if (AtLeastOne(text)) {
            why = "does not fit " + type.Name() + ": its largest value is " +
                  (type.Width == 4 ? Shortest(std::numeric_limits<float>::max())
                                   : Shortest(std::numeric_limits<double>::max()));
        } else {
            why = "is too small for " + type.Name() + ": its smallest value above 0 is " +
                  (type.Width == 4 ? Shortest(std::numeric_limits<float>::denorm_min())
                                   : Shortest(std::numeric_limits<double>::denorm_min()));
        }
        return std::nullopt;
    }
    // from_chars accepts "nan" as well as "inf"; only the infinity may pass.
    if (std::isnan(value)) {
        why = "is NaN, which never matches anything";
        return std::nullopt;
    }
    return value;
}

} // namespace

char* ValueText::Put(char* out, const ValueType& type, std::uint64_t raw)
{
    switch (type.Number) {
    case ValueType::Kind::Integer: {
        const std::int64_t value = type.Whole(raw);
        // An unsigned value of 2^63 or more cannot be a positive std::int64_t, so the sign is
        // asked of signed types only, and other values are printed from the raw bits.
        if (type.Signed && value < 0) {
            *out++ = '-';
            return decimal::PutNumber(out, 0 - static_cast<std::uint64_t>(value));
        }
        return decimal::PutNumber(out, raw);
    }
    case ValueType::Kind::Float: {
        // Without a precision, to_chars writes the shortest text that reads back to the same
        // value, so a finite float survives the way through a report.
        const auto result = type.Width == 4
                                ? std::to_chars(out, out + MaxChars, std::bit_cast<float>(static_cast<std::uint32_t>(raw)))
                                : std::to_chars(out, out + MaxChars, std::bit_cast<double>(raw));
        return result.ptr;
    }
    case ValueType::Kind::Bcd:
        if (ValueType::BcdDigits(raw)) {
            return decimal::PutNumber(out, ValueType::BcdValue(raw));
        }
        // A window with a nibble above 9 has no decimal value and is written as all its nibbles,
        // highest first and with leading zeros: at width 2, raw 0x00F1 gives "00F1". The letter in
        // it keeps it apart from a decimal text.
        for (int nibble = 2 * type.Width - 1; nibble >= 0; --nibble) {
            *out++ = "0123456789ABCDEF"[(raw >> (4 * nibble)) & 0xF];
        }
        return out;
    }
    return out;
}

std::string ValueText::Text(const ValueType& type, std::uint64_t raw)
{
    char text[MaxChars];
    return std::string(text, Put(text, type, raw));
}

std::optional<std::uint64_t> ValueText::Read(const ValueType& type, std::string_view text, std::string& why)
{
    switch (type.Number) {
    case ValueType::Kind::Integer: {
        bool negative = false;
        bool tooLarge = false;
        const auto magnitude = Magnitude(text, true, negative, tooLarge);
        if (!magnitude && !tooLarge) {
            why = "is not a number";
            return std::nullopt;
        }
        const std::uint64_t top = type.MaxRaw();
        // For a signed one-byte type the limits are 127 upwards and 128 downwards. For an unsigned
        // type the lower limit is 0, so "-0" is accepted and "-1" is not.
        const std::uint64_t bottom = type.Signed ? top + 1 : 0;  // the magnitude of the smallest value
        // `tooLarge` must be tested first, because the magnitude is then empty and may not be
        // dereferenced. Hex digits are a value, not a bit pattern: 0xFF is 255 and out of range
        // for a signed byte.
        if (tooLarge || (negative ? *magnitude > bottom : *magnitude > top)) {
            why = "is out of range: a value must be " + RangeText(type);
            return std::nullopt;
        }
        // Negating in 64 bits and masking gives the two's complement at the type's width: -1 in
        // one byte becomes 0xFF, and -128 becomes 0x80.
        return negative ? (0 - *magnitude) & type.Mask() : *magnitude;
    }
    case ValueType::Kind::Float: {
        const auto value = FloatOf(type, text, why);
        if (!value) {
            return std::nullopt;
        }
        return type.RawOfReal(*value);
    }
    case ValueType::Kind::Bcd: {
        bool digits = !text.empty();
        for (const char c : text) {
            digits = digits && c >= '0' && c <= '9';
        }
        if (!digits) {
            why = !text.empty() && text[0] == '-' && text.size() > 1 ? "is below 0: BCD holds no sign"
                                                                      : "is not BCD: BCD holds decimal digits only";
            return std::nullopt;
        }
        // Leading zeros do not count towards the width: "000042" has two significant digits and
        // fits one byte.
        const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
        if (text.size() - first > static_cast<std::size_t>(2 * type.Width)) {
            why = "is out of range: a value must be " + RangeText(type);
            return std::nullopt;
        }
        std::uint64_t value = 0;
        // For a text of zeros only, the range is empty and from_chars leaves `value` untouched, so
        // its initial 0 is the result.
        std::from_chars(text.data() + first, text.data() + text.size(), value);
        return ValueType::BcdRaw(value);
    }
    }
    return std::nullopt;
}

std::optional<MatchRule::Number> ValueText::ReadAmount(const ValueType& type, std::string_view text, std::uint64_t low,
                                                       std::string& why)
{
    if (type.IsFloat()) {
        const auto value = FloatOf(type, text, why);
        if (!value) {
            return std::nullopt;
        }
        // For floats `low` only decides whether 0 itself is allowed: with a `low` of 1, an amount
        // of 0.5 still passes. FloatOf lets infinity through, so it is refused here.
        if (!std::isfinite(*value) || (low > 0 ? *value <= 0 : *value < 0)) {
            why = std::string("is out of range: an amount must be a finite number ") +
                  (low > 0 ? "above 0" : "of 0 or more");
            return std::nullopt;
        }
        return MatchRule::Number::Fraction(*value);
    }
    bool negative = false;
    bool tooLarge = false;
    // Hex is not offered for BCD, whose amounts are plain decimal numbers.
    const auto magnitude = Magnitude(text, !type.IsBcd(), negative, tooLarge);
    if (!magnitude && !tooLarge) {
        why = "is not a number";
        return std::nullopt;
    }
    // "-0" counts as 0 and passes if `low` is 0. As in Read, `tooLarge` guards the empty
    // magnitude.
    if (tooLarge || (negative && *magnitude != 0) || *magnitude < low || *magnitude > LargestAmount(type)) {
        why = "is out of range: an amount must be " + AmountRangeText(type, low);
        return std::nullopt;
    }
    return MatchRule::Number::Whole(*magnitude);
}

std::optional<double> ValueText::ReadTolerance(std::string_view text, std::string& why)
{
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (text.empty() || result.ptr != text.data() + text.size() ||
        (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) || std::isnan(value)) {
        why = "is not a number";
        return std::nullopt;
    }
    // from_chars leaves `value` unchanged when the number is out of range, so it is chosen here:
    // "1e999" becomes infinity and "1e-999" becomes 0. "-1e999" becomes minus infinity and is
    // refused below as negative.
    if (result.ec == std::errc::result_out_of_range) {
        // Too large for a double is infinite; too small is as good as 0.
        value = AtLeastOne(text) ? (text[0] == '-' ? -1 : 1) * std::numeric_limits<double>::infinity() : 0.0;
    }
    if (value < 0) {
        why = "is negative: a tolerance must be 0 or more";
        return std::nullopt;
    }
    // Adding 0.0 turns a negative zero, which passes the test above, into a plain zero.
    return value + 0.0;
}

std::string ValueText::RangeText(const ValueType& type)
{
    // BCD limits are written as decimal numbers directly, while the other types go through Text,
    // so that the message shows them as a report would.
    const std::string low = type.IsBcd() ? "0" : Text(type, type.MinRaw());
    const std::string high = type.IsBcd() ? Decimal(LargestAmount(type)) : Text(type, type.MaxRaw());
    return "from " + low + " to " + high + " for " + type.Name();
}

std::string ValueText::AmountRangeText(const ValueType& type, std::uint64_t low)
{
    return "from " + Decimal(low) + " to " + Decimal(LargestAmount(type)) + " for " + type.Name();
}

std::uint64_t ValueText::LargestAmount(const ValueType& type)
{
    if (type.IsBcd()) {
        // Each byte holds two decimal digits, so width 2 gives 10^4 - 1 = 9999. Even eight bytes
        // give 10^16 - 1, which fits in 64 bits.
        std::uint64_t largest = 1;
        for (int i = 0; i < 2 * type.Width; ++i) {
            largest *= 10;
        }
        return largest - 1;
    }
    return type.MaxRaw();
}

} // namespace marvek
