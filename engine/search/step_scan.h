#pragma once

#include "scan/match_rule.h"
#include "scan/progress_sink.h"
#include "search/candidate_set.h"
#include "search/search_settings.h"
#include "search/state_snapshot.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace marvek {

// The scan of one step: the scan kernel over two snapshots, the base as
// File 1 and the newer state as File 2, read in lockstep. Only the windows
// both states hold in full are compared, so a candidate past the end of the
// shorter one is removed. It runs over every offset when there are no
// candidates yet, else over the candidates alone, read in spans where they
// lie close together. Over several types at once a candidate is an
// (offset, lane) pair, each lane tested with its type and rule.
class StepScan {
public:
    struct Result {
        CandidateSet::Shared Left;     // the candidates that passed
        CandidateSet::Shared Removed;  // those that did not; null when it ran over every offset
        std::optional<std::string> Failure;
        bool Cancelled = false;
    };

    // BeginProgress, then ticks 1 to 255 over the offsets or the candidates.
    static Result Run(const StateSnapshot& base, const StateSnapshot& state, const SearchSettings& settings,
                      const MatchRule& rule, const CandidateSet* from, ProgressSink& progress,
                      const std::atomic<bool>* cancel);
    // Over several types (settings.Typed()): `rules` has the rule of each
    // lane, in the lanes' order; the candidates are (offset, lane) pairs
    // (SearchSettings::PairOf). Each chunk of the two states is read once
    // and every lane tests it on the same buffers.
    static Result Run(const StateSnapshot& base, const StateSnapshot& state, const SearchSettings& settings,
                      std::span<const MatchRule> rules, const CandidateSet* from, ProgressSink& progress,
                      const std::atomic<bool>* cancel);
};

} // namespace marvek
