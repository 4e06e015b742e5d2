#pragma once

#include "scan/progress_sink.h"
#include "search/state_search.h"
#include "text/message.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace marvek {

// The values of every candidate of a search in some of its states, read
// from the states' snapshots in offset order through one span buffer a
// state; bytes past the end of a state read as 0. Over several types a
// candidate is an (offset, lane) pair, its values read in the lane's type.
class CandidateValues {
public:
    class Visitor {
    public:
        virtual ~Visitor() = default;
        // The candidate at `index` of the list, its offset, and its value in
        // each of the states asked for, in the order they were asked for.
        virtual void OnValues(std::size_t index, std::int64_t offset, std::span<const std::uint64_t> values) = 0;
        // Over several types: the candidate's offset and lane (its index
        // in SearchSettings::Lanes), the values raw bits of the lane's
        // type. A visitor that ignores types takes it as OnValues.
        virtual void OnTypedValues(std::size_t index, std::int64_t offset, std::size_t lane,
                                   std::span<const std::uint64_t> values)
        {
            (void)lane;
            OnValues(index, offset, values);
        }
        // True ends the reading early (a report that could not be written).
        virtual bool Stopped() const { return false; }
    };
    struct Outcome {
        std::optional<Message> Failure;
        std::optional<Message> Warning;
        bool Cancelled = false;
    };

    // Visits every candidate of `from` in offset order with its values in
    // the states at `states` (indices into from.States). Safe on a worker
    // thread. A failure or a cancel stops the visits.
    static Outcome Read(const StateSearch::Snapshot& from, const std::vector<std::size_t>& states,
                        ProgressSink& progress, const std::atomic<bool>* cancel, Visitor& visitor);
};

} // namespace marvek
