#pragma once

#include "scan/alignment_phases.h"
#include "scan/match_rule.h"
#include "text/value_type.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

namespace marvek {

// Everything a scan needs to know besides its files: how values are read,
// the test, which offsets take part, and a flag that cancels it.
struct ScanSettings {
    ValueType Type;
    MatchRule Rule;
    int Align = 1;                 // 1, 2, 4 or 8: only offsets that are multiples of it
    // Where the alignment is counted from: the stretches of the console's
    // memory whose addresses are not aligned as their offsets are.
    AlignmentPhases Phases;
    std::int64_t RangeStart = 0;   // only windows at RangeStart <= offset < RangeEnd
    std::int64_t RangeEnd = std::numeric_limits<std::int64_t>::max();
    // When set, only these 0-based offsets, strictly increasing, are tested.
    const std::vector<std::int64_t>* Candidates = nullptr;
    // When set and raised by another thread, the scan stops at the next chunk.
    const std::atomic<bool>* Cancel = nullptr;
    // Threads that test the chunks of a long scan: 0 for one a core (at
    // most 8), 1 for the caller's thread alone.
    int Threads = 0;
    // The threaded scan's windows per chunk, and the fewest windows for
    // which it starts its threads; 0 for the defaults. Tests set both small,
    // so that small files take the threaded path.
    std::int64_t PoolChunkWindows = 0;
    std::int64_t PoolMinWindows = 0;
};

} // namespace marvek
