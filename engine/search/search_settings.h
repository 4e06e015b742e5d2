#pragma once

#include "scan/value_windows.h"

#include <algorithm>
#include <cstddef>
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
    // A search over several types at once: its types, in the order of
    // ValueType::Every(); empty: the one Type. Each (offset, lane) pair is
    // then a candidate of its own, held in a CandidateSet as the number
    // offset * LaneCount() + lane, so that the candidates stand in offset
    // order, then lane, as a report over several types lists them. With
    // one type a candidate's number is its offset.
    std::vector<ValueType> Lanes;
    // Each lane aligned to its type's width (2, 4 and 8 bytes; 1 and 3 to
    // any offset) instead of to Align.
    bool NaturalAlign = false;
    // In increasing order and apart; empty: every offset. A value takes
    // part only when all its bytes lie in one of them.
    std::vector<Span> Spans;

    bool Typed() const { return !Lanes.empty(); }
    std::size_t LaneCount() const { return Lanes.empty() ? 1 : Lanes.size(); }
    const ValueType& LaneType(std::size_t lane) const { return Lanes.empty() ? Type : Lanes.at(lane); }
    int LaneAlign(std::size_t lane) const
    {
        if (!NaturalAlign) {
            return Align;
        }
        const int width = LaneType(lane).Width;
        return width == 2 || width == 4 || width == 8 ? width : 1;
    }
    std::int64_t PairOf(std::int64_t offset, std::size_t lane) const
    {
        return offset * static_cast<std::int64_t>(LaneCount()) + static_cast<std::int64_t>(lane);
    }
    std::int64_t OffsetOf(std::int64_t pair) const { return pair / static_cast<std::int64_t>(LaneCount()); }
    std::size_t LaneOf(std::int64_t pair) const
    {
        return static_cast<std::size_t>(pair % static_cast<std::int64_t>(LaneCount()));
    }

    bool Covers(std::int64_t offset) const { return CoversWindow(offset, Type.Width); }
    // Whether the window of lane `lane` at `offset` lies in the spans.
    bool CoversPair(std::int64_t offset, std::size_t lane) const { return CoversWindow(offset, LaneType(lane).Width); }
    bool CoversWindow(std::int64_t offset, int width) const
    {
        if (Spans.empty()) {
            return true;
        }
        for (const Span& span : Spans) {
            if (offset >= span.Start && offset + width <= span.End) {
                return true;
            }
        }
        return false;
    }
    // How many aligned offsets of `size` bytes hold a whole value within
    // the range and the spans.
    std::int64_t CoveredOffsets(std::int64_t size) const { return CoveredWindows(size, Type.Width, Align); }
    // The same summed over the lanes, each with its width and alignment:
    // the candidates of a step from every offset before it narrows them.
    std::int64_t CoveredPairs(std::int64_t size) const
    {
        if (!Typed()) {
            return CoveredOffsets(size);
        }
        std::int64_t count = 0;
        for (std::size_t lane = 0; lane < LaneCount(); ++lane) {
            count += CoveredWindows(size, LaneType(lane).Width, LaneAlign(lane));
        }
        return count;
    }
    std::int64_t CoveredWindows(std::int64_t size, int width, int align) const
    {
        const std::int64_t last = std::min(RangeEnd, size - width + 1);
        std::int64_t count = 0;
        const auto aligned = [&](std::int64_t from, std::int64_t to) {
            return Phases.CountAligned(std::max<std::int64_t>(from, 0), to, align);
        };
        if (Spans.empty()) {
            return aligned(RangeStart, last);
        }
        for (const Span& span : Spans) {
            count += aligned(std::max(span.Start, RangeStart), std::min(span.End - width + 1, last));
        }
        return count;
    }
    bool operator==(const SearchSettings& other) const
    {
        return static_cast<const ValueWindows&>(*this) == other && Tolerance == other.Tolerance &&
               Lanes == other.Lanes && NaturalAlign == other.NaturalAlign && Spans == other.Spans;
    }
};

} // namespace marvek
