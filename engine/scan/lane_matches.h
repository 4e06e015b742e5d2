#pragma once

#include "scan/match_sink.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marvek {

// The matches of a scan over several types in one stretch of a chunk,
// gathered in runs (each run in (offset, lane) order: one lane's matches,
// or the matches of lanes tested window by window) and handed on by offset,
// then lane, the order of the report. Where one run is all there is, the
// matches can go straight on to the sink as they come (Forward).
class LaneMatches : public MatchSink {
public:
    explicit LaneMatches(std::size_t fileCount) : FileCount(fileCount) {}

    // The lane whose matches come next.
    void SetLane(std::size_t lane) { Current = lane; }
    // Hands each match on to `sink` (OnTypedMatch) at once instead of
    // gathering it, for good: the lanes' matches then come lane after lane.
    void PassTo(MatchSink* sink) { Direct = Target = sink; }
    // The matches from here on are a run of their own.
    void StartRun() { Runs.push_back(Entries.size()); }
    // With a sink, each match goes to it at once (OnTypedMatch, unless it
    // has stopped) instead of being gathered; null gathers again (or passes
    // them on to PassTo's sink).
    void Forward(MatchSink* sink) { Target = sink != nullptr ? sink : Direct; }
    void OnMatch(std::int64_t offset, std::span<const std::uint64_t> values) override;
    // The matches gathered.
    std::size_t Count() const { return Entries.size(); }
    // Puts the matches gathered from the `from`-th on in (offset, lane)
    // order: matches at offsets first <= offset < first + 64, gathered lane
    // after lane in the lanes' order (the lanes of one run tested block by
    // block).
    void Order(std::size_t from, std::int64_t first);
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

    void MergeRuns();

    std::size_t FileCount;
    std::size_t Current = 0;
    MatchSink* Direct = nullptr;
    MatchSink* Target = nullptr;
    std::vector<Entry> Entries;
    std::vector<std::uint64_t> ValueList;
    std::vector<std::size_t> Runs;  // where each run begins in Entries
    std::vector<std::size_t> Joined;
    std::vector<Entry> Sorted;
};

} // namespace marvek
