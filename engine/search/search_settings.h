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

    bool HasRange() const { return RangeStart != 0 || RangeEnd != NoEnd; }
    bool operator==(const SearchSettings& other) const
    {
        return Type.Width == other.Type.Width && Type.Signed == other.Type.Signed &&
               Type.BigEndian == other.Type.BigEndian && Align == other.Align && RangeStart == other.RangeStart &&
               RangeEnd == other.RangeEnd;
    }
};

} // namespace marvek
