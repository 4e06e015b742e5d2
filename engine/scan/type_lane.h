#pragma once

#include "scan/match_rule.h"
#include "text/value_type.h"

namespace marvek {

// One value type of a scan over several types at once: the type, the rule
// with its numbers read in that type, and the alignment of its windows.
// Each (offset, lane) pair is a candidate of its own; lanes stand in the
// order of ValueType::Every().
struct TypeLane {
    ValueType Type;
    MatchRule Rule;
    int Align = 1;  // 1, 2, 4 or 8
};

} // namespace marvek
