#pragma once

#include "scan/value_type.h"

#include <cstdint>
#include <limits>

namespace marvek {

// How a search reads its states: the value type, the alignment of the
// offsets and the range they are taken from.
struct SearchSettings {
    static constexpr std::int64_t NoEnd = std::numeric_limits<std::int64_t>::max();

    ValueType Type;
    int Align = 1;                 // 1, 2, 4 or 8
    std::int64_t RangeStart = 0;   // only windows at RangeStart <= offset < RangeEnd
    std::int64_t RangeEnd = NoEnd;
    double Tolerance = 0;          // floats: values this close count as equal

    bool HasRange() const { return RangeStart != 0 || RangeEnd != NoEnd; }
    bool operator==(const SearchSettings& other) const
    {
        return Type == other.Type && Align == other.Align && RangeStart == other.RangeStart &&
               RangeEnd == other.RangeEnd && Tolerance == other.Tolerance;
    }
};

} // namespace marvek
