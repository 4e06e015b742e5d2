/*
 * Lays out one report line at a caller-supplied position and returns the end, so lines can be
 * written back to back; the caller must have MaxBytes of room.
 */
#include "report/report_line.h"

#include "report/value_text.h"
#include "text/decimal_digits.h"

namespace marvek {

char* ReportLine::PutSigned(char* out, std::int64_t value)
{
    if (value < 0) {
        *out++ = '-';
        // Negating in unsigned arithmetic also works for the smallest int64, whose magnitude 2^63
        // has no positive int64.
        return decimal::PutNumber(out, 0 - static_cast<std::uint64_t>(value));
    }
    return decimal::PutNumber(out, static_cast<std::uint64_t>(value));
}

// MaxBytes counts MaxField for each field, so a longer value text would break the room that
// callers reserve.
static_assert(ValueText::MaxChars + 1 <= ReportLine::MaxField, "a value's text and its comma fit a field");

char* ReportLine::Put(char* out, std::int64_t number, std::int64_t offset, std::span<const std::uint64_t> values) const
{
    out = PutSigned(out, number);
    *out++ = ',';
    out = PutSigned(out, offset);
    for (const std::uint64_t value : values) {
        *out++ = ',';
        out = ValueText::Put(out, Type, value);
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

} // namespace marvek
