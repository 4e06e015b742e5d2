#pragma once

#include "scan/match_rule.h"
#include "scan/offset_stretch.h"
#include "scan/type_lane.h"
#include "scan/typed_offset.h"
#include "scan/value_windows.h"

#include <algorithm>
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
    // A scan over several types at once: one lane a type, each with its
    // rule and alignment (Type, Rule and Align then serve no window). Every
    // chunk is read once and tested lane by lane; the matches go to the
    // sink by offset, then lane (MatchSink::OnTypedMatch).
    std::vector<TypeLane> Lanes;
    // With Lanes: when set, only these pairs, strictly increasing, are tested.
    const std::vector<TypedOffset>* TypedCandidates = nullptr;
    // With Lanes and no pairs: when set, only the windows that lie wholly
    // inside one of these stretches, increasing and apart, are tested.
    const std::vector<OffsetStretch>* TypedStretches = nullptr;
    // With Lanes: each lane's matches go to the sink as the lane finds
    // them, lane after lane in each stretch, instead of in (offset, lane)
    // order; for a sink that keeps them where the order does not matter
    // (the search's bitmap of pairs).
    bool LanesInAnyOrder = false;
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

    bool Typed() const { return !Lanes.empty(); }
    bool Listed() const { return Candidates != nullptr || TypedCandidates != nullptr || TypedStretches != nullptr; }
    // The narrowest and the widest window read: of the lanes, or the type.
    int NarrowestWidth() const
    {
        int width = Lanes.empty() ? Type.Width : 8;
        for (const TypeLane& lane : Lanes) {
            width = std::min<int>(width, lane.Type.Width);
        }
        return width;
    }
    int WidestWidth() const
    {
        int width = Type.Width;
        for (const TypeLane& lane : Lanes) {
            width = std::max<int>(width, lane.Type.Width);
        }
        return width;
    }
};

} // namespace marvek
