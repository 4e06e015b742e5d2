#pragma once

#include "comparer.h"

#include <cstdint>

namespace marvek {

// Sets what a Comparer's per-position steps work on, as its scan does
// before each window, so that the tests can drive TestZero, TestExact and
// TestDifference one position at a time. The Comparer names it its friend.
class ComparerProbe {
public:
    // The 1-based position at hand and the two values the steps test, as
    // integers of the comparer's type.
    static void SetWindow(Comparer& comparer, std::int64_t position, std::int64_t value1, std::int64_t value2)
    {
        comparer.At = position;
        comparer.Current = {comparer.Type.RawOf(value1), comparer.Type.RawOf(value2)};
    }
    // The tick schedule: positions per tick and the number of the next tick.
    static void SetProgressSchedule(Comparer& comparer, std::int64_t step, std::int64_t nextTick)
    {
        comparer.Step = step;
        comparer.NextTick = nextTick;
    }
};

} // namespace marvek
