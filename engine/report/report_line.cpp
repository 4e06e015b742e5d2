#include "report/report_line.h"

#include "text/decimal_digits.h"

namespace marvek {

char* ReportLine::PutSigned(char* out, std::int64_t value)
{
    if (value < 0) {
        *out++ = '-';
        return decimal::PutNumber(out, 0 - static_cast<std::uint64_t>(value));
    }
    return decimal::PutNumber(out, static_cast<std::uint64_t>(value));
}

char* ReportLine::Put(char* out, std::int64_t number, std::int64_t offset, std::span<const std::int64_t> values) const
{
    out = PutSigned(out, number);
    *out++ = ',';
    out = PutSigned(out, offset);
    for (const std::int64_t value : values) {
        *out++ = ',';
        out = PutSigned(out, value);
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

} // namespace marvek
