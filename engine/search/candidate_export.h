#pragma once

#include "scan/progress_sink.h"
#include "search/state_search.h"
#include "text/message.h"

#include <atomic>
#include <optional>
#include <string>

namespace marvek {

// The candidates of a search written as a report of this tool, with one
// value column per state, read with one scan over the states; over several
// types, the report of a scan over several types (its Type column).
class CandidateExport {
public:
    // Writes the report at `path`. Safe on a worker thread. Returns the
    // failure or a warning; `cancelled` tells whether it stopped early.
    static std::optional<Message> Write(const StateSearch::Snapshot& from, const std::string& path,
                                        ProgressSink& progress, const std::atomic<bool>* cancel, bool& cancelled);
};

} // namespace marvek
