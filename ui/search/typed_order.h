#pragma once

#include "report/candidate_ranking.h"
#include "scan/progress_sink.h"
#include "search/state_search.h"
#include "text/message.h"
#include "typed_rows.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The order in which the table shows the rows of a search over several
// types: ranked as marvek-scan ranks a hunt's survivors (CandidateRanking:
// work RAM first, then where a type's low byte moves with its value, then
// aligned, then by offset), by offset, by the value in one state or by the
// difference between the two states of the current step, each value in the
// row's first type; and optionally only the rows whose offset, or a value
// of one of its types in one state, is a number. The ranking reads every
// pair's values in every state at once, so it ranks only up to RankLimit
// pairs; more are shown in offset order until a step leaves that few.
class TypedOrder {
public:
    enum class Key { Ranking, Offset, Value, Difference };
    struct Request {
        Key SortKey = Key::Ranking;
        std::size_t State = 0;  // for Key::Value
        bool Descending = false;
        std::optional<std::int64_t> Filter;
        bool operator==(const Request&) const = default;
    };
    struct Outcome {
        // Row numbers in order; null for every row in offset order.
        std::shared_ptr<const std::vector<std::uint32_t>> Rows;
        // The ranking was asked for over more than RankLimit pairs: the
        // rows are in offset order.
        bool TooManyToRank = false;
        std::optional<marvek::Message> Failure;
        bool Cancelled = false;
    };
    static constexpr std::size_t RankLimit = 100000;

    // Safe on a worker thread. `workRam`: the layout's regions of work RAM,
    // in increasing order.
    static Outcome Build(const marvek::StateSearch::Snapshot& from, const std::shared_ptr<const TypedRows>& rows,
                         const Request& request, const std::vector<marvek::CandidateRanking::Span>& workRam,
                         marvek::ProgressSink& progress, const std::atomic<bool>* cancel = nullptr);
    // The raw bits of the `type` value at `offset` of each state.
    static std::vector<std::uint64_t> ValuesAt(const marvek::StateSearch::Snapshot& from, std::int64_t offset,
                                               const marvek::ValueType& type);
    // Whether `raw`, a value of `type`, is the whole number `number`.
    static bool Holds(const marvek::ValueType& type, std::uint64_t raw, std::int64_t number);
};
