#pragma once

#include "scan/match_rule.h"
#include "scan/value_windows.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace marvek {

// Everything a scan needs to know besides its files: how values are read
// and which offsets take part (ValueWindows), the test, and a flag that
// cancels it.
struct ScanSettings : ValueWindows {
    MatchRule Rule;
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
