// Feeds arbitrary text to the number reader and the value entry rules and
// checks what must always hold: a finite number, a put-back text that reads
// back to itself, limits that hold after every change of width. The same
// text read as a value of each type: bits within the width, a written text
// that reads back to the same bits, floats rounded as strtod and strtof
// round them.

#include "comparer.h"
#include "report/value_text.h"
#include "text/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A plain check with abort rather than assert, so it also holds in builds that define NDEBUG, and
// the fuzzer sees a violation as a crash.
void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

// An independent reading of the leading number: the text without blanks,
// tabs and line feeds, cut to the longest prefix of the number's shape, then
// converted by strtod in the C locale.
double Reference(const std::string& text, bool& inRange)
{
    // Blanks are dropped everywhere, not just in front, so "1 2" reads as 12.
    std::string s;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') {
            s += c;
        }
    }
    std::size_t n = 0;
    auto digits = [&](std::size_t& at) {
        std::size_t start = at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            ++at;
        }
        return at - start;
    };
    if (n < s.size() && (s[n] == '+' || s[n] == '-')) {
        ++n;
    }
    // Digits on both sides of the point share one count: "5." and ".5" are numbers, while "." and
    // "-" are not and give 0.
    std::size_t count = digits(n);
    if (n < s.size() && s[n] == '.') {
        ++n;
        count += digits(n);
    }
    if (count == 0) {
        inRange = true;
        return 0.0;
    }
    if (n < s.size() && (s[n] == 'e' || s[n] == 'E')) {
        // The exponent is tried on a copy of the index and taken over once a digit follows, so
        // "1e+" is cut to "1".
        std::size_t m = n + 1;
        if (m < s.size() && (s[m] == '+' || s[m] == '-')) {
            ++m;
        }
        if (digits(m) > 0) {
            n = m;
        }
    }
    // The cut keeps strtod from forms it would take by itself: "0x10" becomes "0", and "inf" has
    // already left with 0.
    const std::string prefix = s.substr(0, n);
    // strtod sets errno on a range error but does not clear it on success, so an old ERANGE would
    // make a good value look out of range.
    errno = 0;
    const double value = std::strtod(prefix.c_str(), nullptr);
    inRange = errno != ERANGE && std::isfinite(value);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // Two bits each for two widths of 1 to 4: a first byte of 7 gives width 4 and lowered 2. They
    // are independent, so lowered can also equal or exceed width.
    const int width = data[0] % 4 + 1;
    const int lowered = (data[0] >> 2) % 4 + 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const double value = marvek::Comparer::ReadNumber(text);
    Require(std::isfinite(value), "ReadNumber gives a finite number");
    bool inRange = false;
    const double expected = Reference(text, inRange);
    // Out of range there is no strtod value to agree with, and the finite check above is what
    // still applies.
    if (inRange) {
        Require(value == expected, "ReadNumber agrees with strtod on the number's prefix");
    }

    const std::string shortest = marvek::ShortestDecimal(value);
    Require(marvek::ShortestDecimal(marvek::Comparer::ReadNumber(shortest)) == shortest,
            "the shortest form reads back to itself");

    marvek::Comparer comparer;
    comparer.SetByteSize(width);
    const double limit = marvek::Comparer::EntryLimit(width);
    const std::int64_t zeroBefore = comparer.ZeroValue();
    const auto zero = comparer.ApplyZeroText(text);
    // The two branches together fix the rule as value <= limit with no lower bound, so a negative
    // entry must be accepted.
    if (zero.Accepted) {
        Require(value <= limit, "accepted zero entries are within the limit");
        Require(comparer.ZeroText() == text, "an accepted zero entry is kept as typed");
        Require(comparer.ZeroValue() == marvek::RoundHalfEven(value), "the zero value is the rounded number");
    } else {
        Require(value > limit, "refused zero entries are above the limit");
        Require(comparer.ZeroValue() == zeroBefore, "a refused zero entry changes nothing");
        Require(zero.Replacement == std::to_string(zeroBefore), "the zero put-back is the old value");
    }

    for (int slot = 0; slot < 2; ++slot) {
        const auto exact = comparer.ApplyExactText(slot, text);
        Require(exact.Accepted == (value <= limit), "exact entries pass exactly up to the limit");
        if (exact.Accepted) {
            Require(comparer.ExactValues()[static_cast<std::size_t>(slot)] == value, "an exact entry is kept unrounded");
        }
    }
    const auto putBacks = comparer.SetByteSize(lowered);
    for (const auto& exact : comparer.ExactValues()) {
        // An unset slot has nothing to lower, and a width that stays or grows calls for no change.
        // From width 2 to 1, each set value must end at or below the limit for 1.
        Require(!exact || *exact <= marvek::Comparer::EntryLimit(lowered) || lowered >= width,
                "lowering the width lowers exact values");
    }
    for (const auto& putBack : putBacks) {
        Require(marvek::Comparer::ReadNumber(putBack.Text) == marvek::Comparer::EntryLimit(lowered),
                "put-back texts are the new limit");
    }

    using Kind = marvek::ValueType::Kind;
    const struct {
        Kind kind;
        int width;
        bool isSigned;
    } types[] = {{Kind::Integer, width, false}, {Kind::Integer, 8, true}, {Kind::Integer, 8, false},
                 {Kind::Float, 4, false},       {Kind::Float, 8, false},  {Kind::Bcd, width, false}};
    for (const auto& t : types) {
        marvek::ValueType type;
        type.Number = t.kind;
        type.Width = t.width;
        type.Signed = t.isSigned;
        std::string why;
        const auto raw = marvek::ValueText::Read(type, text, why);
        if (!raw) {
            Require(!why.empty(), "a refused value says why");
            continue;
        }
        Require((*raw & ~type.Mask()) == 0, "a value's bits fit its width");
        const std::string written = marvek::ValueText::Text(type, *raw);
        const auto back = marvek::ValueText::Read(type, written, why);
        // Bits are compared, not numbers, so a float's -0 must not come back as 0.
        Require(back && *back == *raw, "a value's text reads back to its bits");
        // strtod and strtof stop at a zero byte, while Read is given the whole text, so such texts
        // are not compared.
        if (t.kind == Kind::Float && text.find('\0') == std::string::npos) {
            const std::string copy(text);
            // strtof rounds once, straight from the text; strtod followed by a cast to float would
            // round twice and could differ in the last bit.
            const double expected = t.width == 4 ? static_cast<double>(std::strtof(copy.c_str(), nullptr))
                                                 : std::strtod(copy.c_str(), nullptr);
            Require(type.Real(*raw) == expected || (std::isnan(expected) && std::isnan(type.Real(*raw))),
                    "a float is rounded to its type as strtod and strtof round it");
        }
    }
    return 0;
}
