#pragma once

#include "scan/line_format.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace marvek {

// A line of the report: "number,offset,value1,value2\r\n", every number in
// decimal. Written by the report itself and, in a threaded scan, by the
// thread that found the match.
class ReportLine : public LineFormat {
public:
    // A number of up to 20 digits and its sign or comma, and the few bytes a
    // digit group may write past its end.
    static constexpr std::size_t MaxField = 22 + 4;

    std::size_t MaxBytes(std::size_t fileCount) const override { return (fileCount + 2) * MaxField + 2; }
    char* Put(char* out, std::int64_t number, std::int64_t offset, std::span<const std::int64_t> values) const override;

    // Writes `value` in decimal, with a minus sign when it is negative.
    static char* PutSigned(char* out, std::int64_t value);
};

} // namespace marvek
