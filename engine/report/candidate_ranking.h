#pragma once

#include "scan/alignment_phases.h"
#include "scan/offset_stretch.h"
#include "text/value_type.h"

#include <cstdint>
#include <vector>

namespace marvek {

// The survivors of a hunt, one row an offset with the types that still fit
// it, in the order a player should try them. Rows come in this order:
//   1. offsets in a region the layout marks as the console's work RAM;
//   2. offsets where a fitting type's low byte changes whenever its value
//      changes, judged over every state the values are given for (a value
//      whose low byte stays put while it changes only carries the change of
//      a neighbour in its high bytes: a shadow of that neighbour);
//   3. offsets where a fitting type lies aligned to its width (a 3-byte
//      value to 4), counted as --align counts: from the regions' bus
//      addresses when there is a layout;
//   4. then by offset.
// Within a row: integers, then BCD, then floats whose values are ordinary
// numbers (no NaN, no denormal, none past 10^9 in magnitude), then the
// other floats; widest first within each group, then in the order of
// ValueType::Every.
class CandidateRanking {
public:
    // One surviving pair: the offset, the type and its raw bits in each
    // state, in order.
    struct Pair {
        std::int64_t Offset = 0;
        ValueType Type;
        std::vector<std::uint64_t> Values;
    };
    // The offsets Start <= offset < End of a region of work RAM.
    using Span = OffsetStretch;
    // One row: its offset, what put it where it is, and its types in order.
    struct Row {
        std::int64_t Offset = 0;
        bool WorkRam = false;
        bool LowByteMoves = false;
        bool Aligned = false;
        std::vector<ValueType> Types;
    };

    // The rows of `pairs` (any order), ranked; `workRam` in increasing
    // order, `phases` where the alignment counts from.
    static std::vector<Row> Rank(const std::vector<Pair>& pairs, const std::vector<Span>& workRam,
                                 const AlignmentPhases& phases);

    // Whether the low byte of `values` changes at every change of the value
    // from one state to the next.
    static bool LowByteMovesWithValue(const std::vector<std::uint64_t>& values);
    // Whether every value of a float type is an ordinary number.
    static bool OrdinaryFloats(const ValueType& type, const std::vector<std::uint64_t>& values);
};

} // namespace marvek
