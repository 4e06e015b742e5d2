#pragma once

#include "scan/match_sink.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marvek {

// The matches of a scan over several types in one stretch of a chunk,
// gathered lane after lane (each lane's in offset order) and handed on by
// offset, then lane, the order of the report.
class LaneMatches : public MatchSink {
public:
    explicit LaneMatches(std::size_t fileCount) : FileCount(fileCount) {}

    // The lane whose matches come next.
    void SetLane(std::size_t lane) { Current = lane; }
    // Hands each match on to `sink` (OnTypedMatch) at once instead of
    // gathering it: the lanes' matches then come lane after lane.
    void PassTo(MatchSink* sink) { Direct = sink; }
    void OnMatch(std::int64_t offset, std::span<const std::uint64_t> values) override;
    bool Stopped() const override { return false; }

    // Hands every match gathered to `sink` (OnTypedMatch) in (offset, lane)
    // order, and empties the list; stops early where the sink stops.
    void Deliver(MatchSink& sink);

private:
    struct Entry {
        std::int64_t Offset;
        std::uint32_t Lane;
        std::uint32_t Index;  // of its values
    };

    std::size_t FileCount;
    std::size_t Current = 0;
    MatchSink* Direct = nullptr;
    std::vector<Entry> Entries;
    std::vector<std::uint64_t> ValueList;
};

} // namespace marvek
