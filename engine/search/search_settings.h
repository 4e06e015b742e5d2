#pragma once

#include "scan/value_windows.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace marvek {

// How a search reads its states: the value type, the alignment of the
// offsets (counted from the phases of the memory regions of the states'
// layout), the range they are taken from (ValueWindows), the floats'
// tolerance and, when the search is limited to some regions of the states'
// memory layout, the stretches those cover.
struct SearchSettings : ValueWindows {
    // Offsets Start <= offset < End.
    struct Span {
        std::int64_t Start = 0;
        std::int64_t End = 0;
        bool operator==(const Span&) const = default;
    };

    double Tolerance = 0;          // floats: values this close count as equal
    // In increasing order and apart; empty: every offset. A value takes
    // part only when all its bytes lie in one of them.
    std::vector<Span> Spans;

    bool Covers(std::int64_t offset) const
    {
        if (Spans.empty()) {
            return true;
        }
        for (const Span& span : Spans) {
            if (offset >= span.Start && offset + Type.Width <= span.End) {
                return true;
            }
        }
        return false;
    }
    // How many aligned offsets of `size` bytes hold a whole value within
    // the range and the spans.
    std::int64_t CoveredOffsets(std::int64_t size) const
    {
        const std::int64_t last = std::min(RangeEnd, size - Type.Width + 1);
        std::int64_t count = 0;
        const auto aligned = [this](std::int64_t from, std::int64_t to) {
            return Phases.CountAligned(std::max<std::int64_t>(from, 0), to, Align);
        };
        if (Spans.empty()) {
            return aligned(RangeStart, last);
        }
        for (const Span& span : Spans) {
            count += aligned(std::max(span.Start, RangeStart), std::min(span.End - Type.Width + 1, last));
        }
        return count;
    }
    bool operator==(const SearchSettings& other) const
    {
        return static_cast<const ValueWindows&>(*this) == other && Tolerance == other.Tolerance &&
               Spans == other.Spans;
    }
};

} // namespace marvek
