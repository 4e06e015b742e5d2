#pragma once

#include "search/state_search.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PendingStates;
class SavedStates;
class SearchFile;
class SearchSession;

// How a search session takes states in: the files the user added, each new
// write of the watched slot, and the states of a saved search it opens
// (with its regions, its start and its steps run again). The states are
// read on the session's worker; what the adder then changes is the
// session's own search, and it says so through the session's signals and
// dialogs, in the order the rest of the session says things: it is a part
// of the session kept in a file of its own, and reaches its private members.
class StateAdder {
public:
    explicit StateAdder(SearchSession& session) : session(session) {}

    // Reads `paths` on the worker and adds them at the end of the search,
    // in order.
    void add(const QStringList& paths);
    // Reads a write of the watched slot and adds it as the newest state,
    // unless it is not complete yet or holds the bytes of the newest.
    void addWatched(const QString& path);
    // Reads the states of `saved`, opened from `path`, and makes the session
    // that search; its steps then run again on the worker.
    void open(std::shared_ptr<SearchFile> saved, const QString& path);

private:
    // What the states added warn of: the first size that differs in full,
    // the others counted (their rows say them), then the states held twice.
    struct Notes {
        QStringList sizes;
        int moreSizes = 0;
        QStringList twice;
    };
    // What the next take from the states read does.
    enum class Take { Add, Skip, Stop };

    // Reads `pending` from its `next` path on, then adds what it read.
    void read(std::shared_ptr<PendingStates> pending);
    void readDone(std::shared_ptr<PendingStates> pending);
    void finish(std::shared_ptr<PendingStates> pending);
    // Whether a state read is added: a failure is a problem, or for the
    // slot a wait; the slot written again with the same bytes adds nothing.
    Take check(const PendingStates& pending, std::size_t read, QStringList& problems);
    void addRead(const PendingStates& pending, std::size_t read, Notes& notes);
    void announceAdded(const PendingStates& pending, int added, bool begun, Notes notes);
    // "State 8 (b.raw) holds 528,448 bytes, state 7 (a.png) 397,312: ..."
    QString sizeWarning(std::size_t index) const;

    void opened(std::shared_ptr<SearchFile> saved, const QString& path, std::shared_ptr<SavedStates> states);
    // Makes the saved states the search's; the ids of its states in the
    // saved order, 0 for one that was not opened.
    std::vector<std::uint64_t> adoptStates(const SearchFile& saved, const QString& path, SavedStates& states,
                                           QStringList& problems);
    void adoptRegions(const SearchFile& saved, QStringList& problems);
    // The saved start, and the saved steps as requests over `ids`.
    std::vector<marvek::StepRequest> savedSteps(SearchFile& saved, const std::vector<std::uint64_t>& ids,
                                                QStringList& problems);
    void replaySaved(std::vector<marvek::StepRequest> requests, std::shared_ptr<QStringList> problems,
                     std::function<void()> done);
    void openedStatus(const QString& path, const QStringList& problems, std::size_t steps);

    SearchSession& session;
};
