#pragma once

#include "text/message.h"
#include "scan/progress_sink.h"
#include "search/row_list.h"
#include "search/state_search.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace marvek {

// The order in which a table shows a search's candidates: sorted by offset,
// by the value in one state or by the difference between the two states
// of the current step (the last two before the first step), and optionally only those whose offset or a value equals a
// number. The result is a list of candidate indices, 4 bytes a row; while it
// sorts, each row holds its key above its index, so that the rows sort as
// plain numbers and ties keep the offset order. Over several types the
// rows of all the lanes sort together by the numbers their values stand
// for.
class CandidateOrder {
public:
    enum class Key { Offset, Value, Difference };
    struct Request {
        Key SortKey = Key::Offset;
        std::size_t State = 0;  // for Key::Value
        bool Descending = false;
        std::optional<std::int64_t> Filter;
        bool operator==(const Request&) const = default;
    };
    struct Outcome {
        // The rows in order; null for every candidate in offset order.
        std::shared_ptr<const RowList> Rows;
        std::optional<Message> Failure;
        bool Cancelled = false;
    };
    static constexpr std::size_t MaxCandidates = std::size_t{1} << 31;

    // Reads what the request needs with one scan (none for the offset order
    // without a filter) and sorts. Safe on a worker thread.
    static Outcome Build(const StateSearch::Snapshot& from, const Request& request, ProgressSink& progress,
                         const std::atomic<bool>* cancel = nullptr);
};

} // namespace marvek
