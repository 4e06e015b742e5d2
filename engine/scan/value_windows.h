#pragma once

#include "scan/alignment_phases.h"
#include "text/value_type.h"

#include <cstdint>
#include <limits>

namespace marvek {

// Which windows of a file take part and how their bytes are read: the value
// type, the alignment and where it is counted from, and the offset range.
// What a scan of two files and a search of many states both hold.
struct ValueWindows {
    static constexpr std::int64_t NoEnd = std::numeric_limits<std::int64_t>::max();

    ValueType Type;
    int Align = 1;                 // 1, 2, 4 or 8: only offsets that are multiples of it
    // Where the alignment is counted from: the stretches of the console's
    // memory whose addresses are not aligned as their offsets are; none
    // without a layout.
    AlignmentPhases Phases;
    std::int64_t RangeStart = 0;   // only windows at RangeStart <= offset < RangeEnd
    std::int64_t RangeEnd = NoEnd;

    bool HasRange() const { return RangeStart != 0 || RangeEnd != NoEnd; }
    bool operator==(const ValueWindows&) const = default;
};

} // namespace marvek
