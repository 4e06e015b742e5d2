/*
 * Converts between typed text, doubles and 64-bit integers without depending on the locale.
 * Reading strips blanks, collects sign, mantissa and exponent by hand, and leaves the conversion
 * to from_chars; the hand-kept exponent serves to tell a number too large from one too small.
 * Writing goes the other way: to_chars rounds to a fixed count of digits, and the text is then
 * laid out again from its digits and exponent.
 */
#include "text/number_text.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace marvek {

namespace {

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the leading non-zero digit of `digits` (which holds the
// mantissa with at most one '.'), shifted by `exponent`.
long long LeadingMagnitude(const std::string& digits, long long exponent)
{
    const std::size_t point = digits.find('.');
    const std::size_t intDigits = point == std::string::npos ? digits.size() : point;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (digits[i] != '0' && digits[i] != '.') {
            // In "123.4" the 1 is at place 2; in "0.005" the 5 is at place -3. The exponent is
            // then added, so "0.005" with exponent 4 gives 1.
            const long long place = i < intDigits ? static_cast<long long>(intDigits - i) - 1
                                                  : -static_cast<long long>(i - intDigits);
            return place + exponent;
        }
    }
    return std::numeric_limits<long long>::min();
}

} // namespace

double ReadLeadingNumber(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    // Blanks go before any parsing, so "1 000" reads as 1000 and "- 5" as -5.
    for (char c : text) {
        if (!IsSkipped(c)) {
            s.push_back(c);
        }
    }

    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::string mantissa;
    bool sawPoint = false;
    bool sawDigit = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i])) {
            sawDigit = true;
            mantissa.push_back(s[i]);
        } else if (s[i] == '.' && !sawPoint) {
            sawPoint = true;
            mantissa.push_back('.');
        } else {
            break;
        }
    }
    // A lone sign or point ends here, so from_chars below is given at least one digit.
    if (!sawDigit) {
        return 0.0;
    }

    // The exponent counts only when at least one digit follows the letter
    // and its optional sign; otherwise reading stops before the letter.
    std::string exponentText;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool exponentNegative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            exponentNegative = s[j] == '-';
            ++j;
        }
        if (j < s.size() && IsDigit(s[j])) {
            exponentText = exponentNegative ? "e-" : "e";
            for (; j < s.size() && IsDigit(s[j]); ++j) {
                exponentText.push_back(s[j]);
                // The value stops growing once it has reached a thousand million, so a long run of
                // digits cannot overflow it. Its sign and rough size are enough for the saturation
                // below; from_chars gets the full text.
                if (exponent < 1'000'000'000) {
                    exponent = exponent * 10 + (s[j] - '0');
                }
            }
            if (exponentNegative) {
                exponent = -exponent;
            }
        }
    }

    const std::string number = mantissa + exponentText;
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars reports too large and too small with the same error, so the leading digit's place
    // decides: "1e400" gives 400 and saturates, "1e-400" gives -400 and becomes 0.
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond a double: saturate to the largest finite magnitude, or to
        // zero for a magnitude too small to hold.
        value = LeadingMagnitude(mantissa, exponent) >= 0 ? DBL_MAX : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    if (std::isinf(value)) {
        value = DBL_MAX;
    }
    return negative ? -value : value;
}

std::int64_t RoundHalfEven(double value)
{
    constexpr double TwoTo63 = 9223372036854775808.0;
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exact as a double while INT64_MAX is not, so the limit is tested with >= against
    // 2^63. Casting a value outside the range would be undefined.
    if (value >= TwoTo63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -TwoTo63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    // The default floating-point rounding mode rounds halves to even.
    return static_cast<std::int64_t>(std::nearbyint(value));
}

std::string ShortestDecimal(double value)
{
    if (value == 0.0 || std::isnan(value)) {
        return "0";
    }
    // 15 significant digits in scientific form: d.dddddddddddddde[+-]x
    char buffer[64];
    // Rounding happens here, before the exponent is read, so a carry is already counted:
    // 999999999999999.9 becomes 1 with exponent 15 and prints as "1e+15". It also hides binary
    // noise: 0.1 + 0.2 prints as "0.3".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    std::string text(buffer, result.ptr);
    std::string sign;
    if (text.front() == '-') {
        sign = "-";
        text.erase(0, 1);
    }
    const std::size_t e = text.find('e');
    int exponent = std::stoi(text.substr(e + 1));
    // Joins the digit before the point with those between the point and the e.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }

    if (exponent >= 15) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) {
            out += "." + digits.substr(1);
        }
        return out + "e+" + std::to_string(exponent);
    }
    if (exponent >= 0) {
        // For 1200 the digits are "12" and the exponent 3, so two zeros fill up four places; for
        // 12.5 they are "125" with exponent 1, and the point goes after two.
        const auto intCount = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intCount) {
            return sign + digits + std::string(intCount - digits.size(), '0');
        }
        return sign + digits.substr(0, intCount) + "." + digits.substr(intCount);
    }
    // For 0.05 the exponent is -2, which puts one zero between the point and the 5.
    return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
}

} // namespace marvek
