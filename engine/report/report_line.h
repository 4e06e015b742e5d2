#pragma once

#include "scan/line_format.h"
#include "text/value_type.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace marvek {

// A line of the report: "number,offset,value1,value2\r\n", the number and
// the offset in decimal, the values in the text of their type (ValueText).
// Written by the report itself and, in a threaded scan, by the thread that
// found the match. A report over several types writes the type's short name
// after the offset: "number,offset,u16le,value1,value2\r\n".
class ReportLine : public LineFormat {
public:
    // A number of up to 20 digits and its sign or comma, and the few bytes a
    // digit group may write past its end; a value's text and its comma.
    static constexpr std::size_t MaxField = 22 + 4;

    explicit ReportLine(const ValueType& type = {}) : Type(type) {}
    // The lines of a scan over several types, lane k of type `types[k]`.
    explicit ReportLine(std::vector<ValueType> types);

    std::size_t MaxBytes(std::size_t fileCount) const override { return (fileCount + 3) * MaxField + 2; }
    char* Put(char* out, std::int64_t number, std::int64_t offset, std::span<const std::uint64_t> values) const override;
    char* PutTyped(char* out, std::int64_t number, std::int64_t offset, std::size_t lane,
                   std::span<const std::uint64_t> values) const override;
    char* PutNumber(char* out, std::int64_t number) const override;
    char* PutRest(char* out, std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values,
                  bool typed) const override;
    bool Typed() const { return !Types.empty(); }

    // Writes `value` in decimal, with a minus sign when it is negative.
    static char* PutSigned(char* out, std::int64_t value);

private:
    ValueType Type;
    std::vector<ValueType> Types;
    std::vector<std::string> Names;  // of Types, with their commas
};

} // namespace marvek
