/*
 * Reads states on the session's worker and then moves them into the session's engine, by two
 * routes that share the same pattern. Added files and writes of the watched slot go from read to
 * readDone, which may ask for an archive member and read on, and then to finish, which checks,
 * adds and announces them. A saved search goes from open to opened, which replaces the engine's
 * content, and then to replaySaved if there are steps to run. The worker's lambdas reach only the
 * shared batch objects, the snapshot store or a snapshot, while the session is changed in the done
 * callbacks, each of which ends the job first.
 */
#include "state_adder.h"

#include "layout/layout_table.h"
#include "member_list.h"
#include "pending_states.h"
#include "saved_states.h"
#include "search_file.h"
#include "search_job.h"
#include "search_session.h"
#include "slot_watch.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

using marvek::StateSearch;
using marvek::StepRequest;

namespace {

// The adder speaks as the session does: its texts are the session's.
QString tr(const char* text, const char* disambiguation = nullptr, int n = -1)
{
    // StateAdder is no QObject and has no tr of its own, so the plain tr calls in its members land
    // here. A count passed as n fills %n and picks the plural form; the default of -1 leaves %n
    // alone.
    return SearchSession::tr(text, disambiguation, n);
}

} // namespace

// ---------------------------------------------------------------- added states

void StateAdder::add(const QStringList& paths)
{
    auto pending = std::make_shared<PendingStates>();
    pending->paths = paths;
    read(pending);
}

void StateAdder::addWatched(const QString& path)
{
    auto pending = std::make_shared<PendingStates>();
    pending->paths = {path};
    // The flag changes how the batch ends: a file that can't be read makes the slot look again
    // instead of being reported, a repeat of the newest bytes is dropped, and a state that is
    // added may start a step by itself.
    pending->watched = true;
    read(pending);
}

void StateAdder::read(std::shared_ptr<PendingStates> pending)
{
    // readDone takes a non-empty list as a question still to be asked, so the answered one is
    // emptied before the reading goes on.
    pending->choices.clear();
    auto store = session.snapshots;
    session.worker->start(
        [pending, store](marvek::ProgressSink& progress, const std::atomic<bool>* cancel) {
            pending->readRest(*store, progress, cancel);
        },
        [this, pending] { readDone(pending); });
    // The text counts the whole batch, also when the read resumes part way after a member was
    // chosen.
    session.beginJob(pending->paths.size() == 1
                         ? tr("Reading %1...").arg(QFileInfo(pending->paths.front()).fileName())
                         : tr("Reading %n state(s)...", nullptr, static_cast<int>(pending->paths.size())));
}

void StateAdder::readDone(std::shared_ptr<PendingStates> pending)
{
    session.endJob();
    // Nothing has reached the engine yet, since only finish adds states, so a cancelled batch can
    // simply be dropped, including the files already read.
    if (pending->cancelled) {
        if (pending->watched) {
            // The slot stays silent after telling of a write until it hears taken or retry;
            // without this call it would not tell of the write again.
            session.slot->retry();
        }
        emit session.statusChanged(tr("Adding the states was cancelled; the search is as it was."));
        return;
    }
    if (!pending->choices.empty()) {
        // The reading stopped at an archive that needs an answer, and next still points to it.
        const QString path = pending->paths[pending->next];
        const auto chosen = MemberList::choose(
            session.dialogs, nullptr,
            tr("\"%1\" is a zip archive with several members. Search which one?").arg(path), pending->choices);
        if (chosen) {
            // next stays where it is, so the same archive is read again, now with its member
            // known.
            pending->member = *chosen;
        } else {
            pending->problems << tr("The state \"%1\" was not added: no member was chosen").arg(path);
            // Stepping past the archive keeps it from being asked about again. With three paths
            // and the archive second, next goes from 1 to 2 and the third path is still read.
            ++pending->next;
        }
        read(pending);
        return;
    }
    finish(pending);
}

void StateAdder::finish(std::shared_ptr<PendingStates> pending)
{
    QStringList problems = pending->problems;
    Notes notes;
    int added = 0;
    // Taken before the loop, because addRead raises the state count and the test would then fail
    // for a batch that did begin the search.
    const bool begun = session.engine.StateCount() == 0;
    for (std::size_t k = 0; k < pending->done.size(); ++k) {
        const Take take = check(*pending, k, problems);
        // Stop comes only for the watched slot, whose batch holds a single path, so no state added
        // earlier is left unannounced. check has already told the slot what to do next.
        if (take == Take::Stop) {
            return;
        }
        if (take == Take::Add) {
            addRead(*pending, k, notes);
            ++added;
        }
    }
    if (added > 0) {
        announceAdded(*pending, added, begun, std::move(notes));
    }
    if (!problems.isEmpty()) {
        session.showError(problems.join(QLatin1Char('\n')));
    }
    StateSearch& engine = session.engine;
    // The step needs an earlier state to compare with. With five states last is 4, and the request
    // compares the states at index 3 and 4, whichever file the earlier one came from.
    if (pending->watched && added > 0 && session.stepOnArrival && engine.StateCount() >= 2) {
        const std::size_t last = engine.StateCount() - 1;
        session.runStep(engine.Request(last - 1, last, *session.stepOnArrival), nullptr);
    }
}

StateAdder::Take StateAdder::check(const PendingStates& pending, std::size_t k, QStringList& problems)
{
    const PendingStates::Read& read = pending.done[k];
    const StateSearch& engine = session.engine;
    // No bytes means that the load failed. Problem is worded to follow the file's name, as the
    // rest of the sentence.
    if (!read.loaded.Bytes) {
        if (pending.watched) {
            // The emulator may not have finished: the watch looks again.
            emit session.statusChanged(tr("Waiting for %1 to be written in full: it %2")
                                           .arg(QFileInfo(read.path).fileName(),
                                                QString::fromStdString(read.loaded.Problem)));
            session.slot->retry();
            return Take::Stop;
        }
        problems << tr("The state \"%1\" %2").arg(read.path, QString::fromStdString(read.loaded.Problem));
        return Take::Skip;
    }
    if (pending.watched && engine.StateCount() > 0) {
        // Only the newest state is compared. A slot that returns to the bytes of an older state is
        // still added, and addRead then notes that the two are alike.
        const marvek::SearchState& newest = engine.State(engine.StateCount() - 1);
        if (newest.SharedContent() == read.loaded.Bytes) {
            // Written again with the same bytes: no new state.
            session.slot->taken(read.loaded.Stamp);
            return Take::Stop;
        }
        // A slot whose states decoded one way that now reads another way
        // is still being written (a PNG cut short reads as raw).
        if (newest.Path() == read.path.toStdString() && newest.ReadAs() != read.loaded.ReadAs) {
            // An empty ReadAs stands for a file taken as raw bytes. The test also asks for the
            // same path, since a newest state from another file says nothing about how this slot
            // decodes.
            emit session.statusChanged(
                tr("Waiting for %1 to be written in full: it reads as %2, its states before as %3")
                    .arg(QFileInfo(read.path).fileName())
                    .arg(read.loaded.ReadAs.empty() ? tr("raw bytes") : QString::fromStdString(read.loaded.ReadAs))
                    .arg(newest.ReadAs().empty() ? tr("raw bytes") : QString::fromStdString(newest.ReadAs())));
            session.slot->retry();
            return Take::Stop;
        }
    }
    return Take::Add;
}

void StateAdder::addRead(const PendingStates& pending, std::size_t k, Notes& notes)
{
    const PendingStates::Read& read = pending.done[k];
    StateSearch& engine = session.engine;
    auto state = std::make_shared<marvek::SearchState>(engine.NewId(), read.path.toStdString(), read.member,
                                                       read.loaded.ReadAs, read.loaded.Bytes, read.loaded.Stamp);
    state->SetInnermost(read.loaded.Innermost);
    engine.AddState(std::move(state));
    // The new state is the last one, so its index is known only from the count after AddState.
    const std::size_t index = engine.StateCount() - 1;
    // Each state is compared with its direct predecessor, which may have been there before this
    // batch. Where sizes run A, B, A, B after one another, the first change gets the full text and
    // the other two are counted in moreSizes.
    if (index > 0 && engine.State(index).Size() != engine.State(index - 1).Size()) {
        if (notes.sizes.isEmpty()) {
            notes.sizes << sizeWarning(index);
        } else {
            ++notes.moreSizes;
        }
    }
    for (std::size_t before = 0; before < index; ++before) {
        if (engine.State(before).SharedContent() == engine.State(index).SharedContent()) {
            notes.twice << tr("State %1 (%2) holds the same bytes as state %3.")
                               .arg(index + 1)
                               .arg(QString::fromStdString(engine.State(index).Name()))
                               .arg(before + 1);
            // One match is enough: if states 1, 2 and 3 are alike, both later ones are reported
            // against state 1.
            break;
        }
    }
    // The slot hears of the stamp only once the state is in the engine; from then on it waits for
    // a write that differs from this one.
    if (pending.watched) {
        session.slot->taken(read.loaded.Stamp);
    }
}

void StateAdder::announceAdded(const PendingStates& pending, int added, bool begun, Notes notes)
{
    session.chosenPair.reset();
    session.setModified(true);
    // The first states of a search set its byte order from their console.
    const QString order = begun ? session.takeLayoutByteOrder() : QString();
    // Comes after the byte order was taken, so that listeners are told of the search with that
    // order already set.
    session.announceAll();
    // What the new states' rows warn of is said at once, in the status
    // line: no box to close before the hunt goes on.
    const QString status = pending.watched ? tr("State %1 added from %2")
                                                 .arg(session.engine.StateCount())
                                                 .arg(QFileInfo(pending.paths.front()).fileName())
                                           : tr("%n state(s) added", nullptr, added);
    if (notes.moreSizes > 0) {
        notes.sizes << tr("%n more state(s) differ in size from the one before: see the warnings of their rows.",
                          nullptr, notes.moreSizes);
    }
    // The line reads in a fixed order: the first size warning, the count of the others, the states
    // held twice, then the byte order.
    notes.sizes << notes.twice;
    if (!order.isEmpty()) {
        notes.sizes << order;
    }
    emit session.statusChanged(notes.sizes.isEmpty() ? status
                                                     : tr("%1. %2").arg(status, notes.sizes.join(QLatin1Char(' '))));
}

QString StateAdder::sizeWarning(std::size_t index) const
{
    // Needs an index of at least 1. For index 7 the text names states 8 and 7, and with sizes
    // 528,448 and 397,312 it says that the first 397,312 bytes are compared.
    const marvek::SearchState& state = session.engine.State(index);
    const marvek::SearchState& before = session.engine.State(index - 1);
    return tr("State %1 (%2) holds %3 bytes, state %4 (%5) %6: steps between them compare the first %7.")
        .arg(index + 1)
        .arg(QString::fromStdString(state.Name()))
        .arg(SearchSession::number(state.Size()))
        .arg(index)
        .arg(QString::fromStdString(before.Name()))
        .arg(SearchSession::number(before.Size()))
        .arg(SearchSession::number(std::min(state.Size(), before.Size())));
}

// ---------------------------------------------------------------- a saved search

void StateAdder::open(std::shared_ptr<SearchFile> saved, const QString& path)
{
    // The worker fills this object and the done callback reads it; both lambdas share its
    // ownership, so it lives until the later of them is gone.
    auto states = std::make_shared<SavedStates>();
    auto store = session.snapshots;
    session.worker->start(
        [saved, path, states, store](marvek::ProgressSink& progress, const std::atomic<bool>* cancel) {
            states->read(*saved, path, *store, progress, cancel);
        },
        [this, saved, path, states] { opened(saved, path, states); });
    session.beginJob(tr("Opening %1...").arg(QFileInfo(path).fileName()));
}

void StateAdder::opened(std::shared_ptr<SearchFile> saved, const QString& path, std::shared_ptr<SavedStates> states)
{
    session.endJob();
    // Tested before adoptStates, which throws the current search away.
    if (states->cancelled) {
        emit session.statusChanged(tr("Opening the search was cancelled; the search is as it was."));
        return;
    }
    auto problems = std::make_shared<QStringList>();
    // The order matters: the regions need the first state in place and the settings set, and the
    // steps need the new ids and, if there is one, the start report.
    const std::vector<std::uint64_t> ids = adoptStates(*saved, path, *states, *problems);
    adoptRegions(*saved, *problems);
    std::vector<StepRequest> requests = savedSteps(*saved, ids, *problems);
    session.setPath(path);
    session.setModified(false);
    session.announceAll();
    // count is taken here because requests is moved from below. It is shown only when there are no
    // problems, so it then equals the steps that were run.
    auto done = [this, problems, path, count = requests.size()] { openedStatus(path, *problems, count); };
    if (requests.empty()) {
        done();
        return;
    }
    replaySaved(std::move(requests), problems, done);
}

std::vector<std::uint64_t> StateAdder::adoptStates(const SearchFile& saved, const QString& path, SavedStates& states,
                                                   QStringList& problems)
{
    StateSearch& engine = session.engine;
    // A fresh engine drops the old states and steps in one go. The chosen pair and regions live in
    // the session, outside the engine, and are cleared separately below.
    engine = StateSearch();
    engine.SetSettings(saved.settings);
    session.chosenPair.reset();
    session.chosenRegions.clear();
    std::vector<std::uint64_t> ids;
    for (std::size_t k = 0; k < saved.states.size(); ++k) {
        const SearchFile::State& entry = saved.states[k];
        marvek::StateLoader::Loaded& loaded = states.states[k];
        const QString statePath = SearchFile::statePath(path, entry.path);
        if (!loaded.Bytes) {
            problems << tr("State %1 \"%2\" %3").arg(k + 1).arg(statePath, QString::fromStdString(loaded.Problem));
            // The 0 keeps ids parallel to saved.states, whose positions the saved steps refer to.
            // If the second of three states fails, ids holds an id, 0 and an id, and the third is
            // still found at index 2.
            ids.push_back(0);
            continue;
        }
        // A state restored from the search's own bytes has no file stamp:
        // its file held another state when it was saved.
        auto state = std::make_shared<marvek::SearchState>(engine.NewId(), statePath.toStdString(),
                                                           entry.member.toStdString(), loaded.ReadAs, loaded.Bytes,
                                                           loaded.Stamp);
        state->SetInnermost(loaded.Innermost);
        ids.push_back(state->Id());
        engine.AddState(std::move(state));
    }
    return ids;
}

void StateAdder::adoptRegions(const SearchFile& saved, QStringList& problems)
{
    if (saved.regions.isEmpty()) {
        return;
    }
    // The regions are names of the first state's layout.
    session.refreshLayout();
    const QString names = saved.regions.join(QStringLiteral(", "));
    const std::optional<marvek::MemoryLayout>& layout = session.stateLayout;
    // When the regions can't be taken, the settings stay as adoptStates set them and chosenRegions
    // stays empty; the search still opens, with the reason among its problems.
    if (!layout) {
        problems << tr("Its regions (%1) were not taken: %2")
                        .arg(names, QString::fromStdString(marvek::LayoutTable::NoLayoutReason()));
    } else if (const auto selection = layout->Select(saved.regions.join(QLatin1Char(',')).toStdString());
               !selection.Valid()) {
        problems << tr("Its regions (%1) were not taken: %2").arg(names, QString::fromStdString(selection.Error()));
    } else {
        // Works on a copy of the settings, so that only the spans change and the rest of the saved
        // settings is kept.
        marvek::SearchSettings limited = session.engine.Settings();
        limited.Spans = SearchSession::spansOf(selection);
        session.engine.SetSettings(limited);
        for (const std::string& name : selection.Names()) {
            session.chosenRegions << QString::fromStdString(name);
        }
    }
}

std::vector<StepRequest> StateAdder::savedSteps(SearchFile& saved, const std::vector<std::uint64_t>& ids,
                                                QStringList& problems)
{
    std::vector<StepRequest> requests;
    if (!saved.startReport.isEmpty()) {
        if (auto failure = session.engine.StartFromReport(saved.startReport.toStdString())) {
            problems << QString::fromStdString(failure->Text);
            if (!saved.steps.empty()) {
                problems << tr("Its steps were not run again: they start from that report.");
            }
            // The steps would otherwise narrow a different set of candidates from the one they
            // were saved with. Clearing them leaves the loop below nothing to do.
            saved.steps.clear();
        }
    }
    for (std::size_t s = 0; s < saved.steps.size(); ++s) {
        const SearchFile::Step& step = saved.steps[s];
        StepRequest request;
        // The file names states by position, the engine by id, and ids translates from one to the
        // other.
        request.Base = ids[static_cast<std::size_t>(step.base)];
        request.State = ids[static_cast<std::size_t>(step.state)];
        request.Kind = step.test;
        request.Operand = step.operand.toStdString();
        request.Before = step.before.toStdString();
        request.Exact = step.exact;
        if (request.Base == 0 || request.State == 0) {
            problems << tr("Step %1 and the steps after it were not run again: they compare a state that "
                           "was not opened.")
                            .arg(s + 1);
            // Each step narrows what the one before it left, so skipping just this one would
            // change the results of those after it. If the third of four steps lacks a state, the
            // first two are returned and the message names step 3.
            break;
        }
        requests.push_back(request);
    }
    return requests;
}

void StateAdder::replaySaved(std::vector<StepRequest> requests, std::shared_ptr<QStringList> problems,
                             std::function<void()> done)
{
    // The worker replays on this snapshot and not on the engine, which changes only when the
    // outcome is adopted. It is taken after the states, regions and start are in place.
    StateSearch::Snapshot snapshot = session.engine.Snap();
    auto outcome = std::make_shared<StateSearch::ReplayOutcome>();
    session.worker->start(
        [snapshot, requests, outcome](marvek::ProgressSink& progress, const std::atomic<bool>* cancel) {
            *outcome = StateSearch::Replay(snapshot, requests, progress, cancel);
        },
        [this, outcome, problems, done] {
            session.endJob();
            // The messages are made before AdoptReplay, which is handed the outcome by move.
            // FailedStep counts from 0, so a value of 2 is reported as step 3.
            if (outcome->Cancelled) {
                *problems << tr("Running its steps again was cancelled: it is open without them.");
            } else if (outcome->FailedStep) {
                *problems << tr("Step %1 could not run again: %2; it and the steps after it were dropped.")
                                 .arg(*outcome->FailedStep + 1)
                                 .arg(QString::fromStdString(outcome->Failure ? outcome->Failure->Text
                                                                              : std::string()));
            }
            session.engine.AdoptReplay(std::move(*outcome));
            // The second announcement of this opening: opened showed the states without their
            // steps, and this one shows what the replay left.
            session.announceAll();
            done();
        });
    session.beginJob(
        tr("Running the %n step(s) of the search again...", nullptr, static_cast<int>(requests.size())));
}

void StateAdder::openedStatus(const QString& path, const QStringList& problems, std::size_t steps)
{
    if (!problems.isEmpty()) {
        // What is open now differs from the file on disk, so the search counts as changed even
        // though the user has not touched it.
        session.setModified(true);
        session.showError(
            tr("The search \"%1\" was opened with faults:\n%2").arg(path, problems.join(QLatin1Char('\n'))));
    } else {
        session.setModified(false);
        emit session.statusChanged(tr("Opened %1: %n step(s) run again; %2", nullptr, static_cast<int>(steps))
                                       .arg(QFileInfo(path).fileName())
                                       .arg(session.countText()));
    }
}
