/*
 * Formats report lines straight into a caller's buffer, each method returning the position after
 * its last byte. A line is written whole by Put or PutTyped, or in two parts by PutNumber and then
 * PutRest, and both ways give the same bytes. No method checks for room, so the caller must
 * provide MaxBytes for the line.
 */
#include "report/report_line.h"

#include "report/value_text.h"
#include "text/decimal_digits.h"

#include <algorithm>

namespace marvek {

char* ReportLine::PutSigned(char* out, std::int64_t value)
{
    // The magnitude is taken in unsigned arithmetic because the smallest std::int64_t has no
    // positive counterpart: 0 - 2^63 wraps to 2^63, which prints correctly.
    if (value < 0) {
        *out++ = '-';
        return decimal::PutNumber(out, 0 - static_cast<std::uint64_t>(value));
    }
    return decimal::PutNumber(out, static_cast<std::uint64_t>(value));
}

static_assert(ValueText::MaxChars + 1 <= ReportLine::MaxField, "a value's text and its comma fit a field");

ReportLine::ReportLine(std::vector<ValueType> types) : Types(std::move(types))
{
    for (const ValueType& type : Types) {
        // The comma is stored with the name so that both are copied in one go; the first value
        // after a name therefore gets no comma of its own.
        Names.push_back(type.ShortName() + ",");
    }
}

char* ReportLine::PutNumber(char* out, std::int64_t number) const
{
    out = PutSigned(out, number);
    *out++ = ',';
    return out;
}

char* ReportLine::PutRest(char* out, std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values,
                          bool typed) const
{
    out = PutSigned(out, offset);
    // `lane` counts only for a typed line; an untyped one ignores it and uses the single Type.
    const ValueType& type = typed ? Types[lane] : Type;
    if (typed) {
        *out++ = ',';
        const std::string& name = Names[lane];
        out = std::copy(name.begin(), name.end(), out);
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (k > 0) {
                *out++ = ',';
            }
            out = ValueText::Put(out, type, values[k]);
        }
    } else {
        for (const std::uint64_t value : values) {
            *out++ = ',';
            out = ValueText::Put(out, type, value);
        }
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

char* ReportLine::PutTyped(char* out, std::int64_t number, std::int64_t offset, std::size_t lane,
                           std::span<const std::uint64_t> values) const
{
    out = PutSigned(out, number);
    *out++ = ',';
    out = PutSigned(out, offset);
    *out++ = ',';
    // Number 7 at offset 16 in a u16le lane with values 1 and 2 becomes "7,16,u16le,1,2" and the
    // line end.
    const std::string& name = Names[lane];
    out = std::copy(name.begin(), name.end(), out);
    const ValueType& type = Types[lane];
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (k > 0) {
            *out++ = ',';
        }
        out = ValueText::Put(out, type, values[k]);
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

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
