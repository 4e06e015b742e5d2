#pragma once

#include "scan/progress_sink.h"
#include "search/snapshot_store.h"
#include "search/state_loader.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <string>
#include <vector>

// States being read for one add, in the order they were given: read in the
// background up to the first that stops it (a cancel, or an archive whose
// member must be chosen), then on from there once the session has asked.
class PendingStates {
public:
    struct Read {
        QString path;
        std::string member;
        marvek::StateLoader::Loaded loaded;
    };

    // Reads the paths from `next` on into `done`, ticking once a state.
    void readRest(marvek::SnapshotStore& store, marvek::ProgressSink& progress, const std::atomic<bool>* cancel);

    QStringList paths;
    int next = 0;
    // The member chosen for one zip archive serves the next that holds one
    // of that name.
    std::string member;
    bool watched = false;
    std::vector<Read> done;
    // Where reading stopped: an archive whose member must be chosen.
    std::vector<marvek::ArchiveMember> choices;
    bool cancelled = false;
    QStringList problems;
};
