#pragma once

#include "scan/progress_sink.h"
#include "search/snapshot_store.h"
#include "search/state_loader.h"

#include <QString>

#include <atomic>
#include <vector>

class SearchFile;

// The states of a saved search, read in the background before the search
// takes them: from the bytes it kept, else from their files, which must
// still hold what the search took.
class SavedStates {
public:
    // Reads every state of `saved`, opened from `path`, ticking once a state;
    // stops at a cancel.
    void read(const SearchFile& saved, const QString& path, marvek::SnapshotStore& store,
              marvek::ProgressSink& progress, const std::atomic<bool>* cancel);

    std::vector<marvek::StateLoader::Loaded> states;  // one a state of the search, in its order
    bool cancelled = false;
};
