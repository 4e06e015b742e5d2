#pragma once

#include "scan/line_format.h"
#include "text/value_type.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace marvek {

// A line of the report: "number,offset,value1,value2\r\n", the number and
// the offset in decimal, the values in the text of their type (ValueText).
// Written by the report itself and, in a threaded scan, by the thread that
// found the match.
class ReportLine : public LineFormat {
public:
    // A number of up to 20 digits and its sign or comma, and the few bytes a
    // digit group may write past its end; a value's text and its comma.
    static constexpr std::size_t MaxField = 22 + 4;

    explicit ReportLine(const ValueType& type = {}) : Type(type) {}

    std::size_t MaxBytes(std::size_t fileCount) const override { return (fileCount + 2) * MaxField + 2; }
    char* Put(char* out, std::int64_t number, std::int64_t offset, std::span<const std::uint64_t> values) const override;

    // Writes `value` in decimal, with a minus sign when it is negative.
    static char* PutSigned(char* out, std::int64_t value);

private:
    ValueType Type;
};

} // namespace marvek
