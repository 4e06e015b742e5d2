/*
 * Runs a search for its window: it owns the engine with states and steps, the table model, the
 * worker for long jobs and the watched file. Methods that change the search first turn away while
 * a job is busy. Quick changes go straight into the engine, followed by setModified and
 * announceAll, which makes the views read everything again. Long ones take a snapshot, let the
 * worker fill a shared outcome, and put that into the engine in the job's closing function, so a
 * cancelled job leaves the search as it was. A null candidate set stands for every offset, which
 * is not the same as an empty one.
 */
#include "search_session.h"

#include "report/value_text.h"

#include "candidate_actions.h"
#include "candidate_table_model.h"
#include "io/input_file.h"
#include "layout/byte_order_choice.h"
#include "layout/layout_table.h"
#include "layout/region_phases.h"
#include "layout/state_container.h"
#include "report/report_target.h"
#include "search/candidate_export.h"
#include "decode/decode_options.h"
#include "text/whole_number.h"
#include "search_file.h"
#include "search_job.h"
#include "slot_watch.h"
#include "state_adder.h"
#include "user_dialogs.h"


#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <climits>

using marvek::CandidateOrder;
using marvek::Message;
using marvek::StateSearch;
using marvek::StepRequest;
using Test = marvek::MatchRule::Test;

namespace {

const QString SearchFilter = QStringLiteral("Searches (*.marvek-search);;All Files (*)");
const QString ReportFilter = QStringLiteral("Reports (*.txt);;All Files (*)");
const QString StateFilter = QStringLiteral("All Files (*)");
// More rows than this go to a report with Export instead of the clipboard.
constexpr qint64 CopyLimit = 1000000;

// A typed number: decimal, or hex after 0x, with an optional minus; the
// blanks around it are left out, as a box may keep them.
std::optional<std::int64_t> parseNumber(const QString& typed)
{
    // Blanks are cut first, so " 0x10 " reads as 16. A text that is no number gives nullopt, which
    // keeps it apart from a typed 0.
    const marvek::WholeNumber number = marvek::WholeNumber::Read(typed.trimmed().toStdString());
    if (!number.Valid()) {
        return std::nullopt;
    }
    return number.Value();
}

} // namespace

// Turns the ranges of a region selection into the signed spans of the settings, in the same order
// and with the same ends. Settings without spans have no region limit, which is how chooseRegions
// lifts one.
std::vector<marvek::SearchSettings::Span> SearchSession::spansOf(const marvek::RegionSelection& selection)
{
    std::vector<marvek::SearchSettings::Span> spans;
    for (const marvek::RegionSelection::Range& range : selection.Ranges()) {
        spans.push_back({static_cast<std::int64_t>(range.Start), static_cast<std::int64_t>(range.End)});
    }
    return spans;
}

// Without a store from outside the session makes its own. Sessions given the same store share it.
SearchSession::SearchSession(UserDialogs& dialogs, QObject* parent)
    : SearchSession(dialogs, std::make_shared<marvek::SnapshotStore>(), parent)
{
}

SearchSession::SearchSession(UserDialogs& dialogs, std::shared_ptr<marvek::SnapshotStore> store, QObject* parent)
    : QObject(parent), dialogs(dialogs), snapshots(std::move(store)), model(new CandidateTableModel(this)),
      worker(new SearchJob(this)), slot(new SlotWatch(this)), adder(std::make_unique<StateAdder>(*this))
{
    // Made in the body because it receives this session, whose members are built by then. Its
    // status lines are passed on as the session's own.
    actions = new CandidateActions(dialogs, *this, this);
    connect(actions, &CandidateActions::statusChanged, this, &SearchSession::statusChanged);
    connect(worker, &SearchJob::progressed, this, &SearchSession::progressed);
    connect(model, &CandidateTableModel::sortRequested, this, &SearchSession::sortBy);
    connect(slot, &SlotWatch::written, this, &SearchSession::watchedWritten);
    // The session listens to its own signal, so lastStatus follows whichever method sent the line.
    // requestTypedOrder uses it to put a line back after a quiet ranking.
    connect(this, &SearchSession::statusChanged, this, [this](const QString& text) { lastStatus = text; });
    // The model gets the empty engine at once, so the table has something to read before the first
    // state is added.
    model->reset(engine);
}

SearchSession::~SearchSession()
{
    // The worker reads the states: it must stop before they go.
    worker->abandon();
}

bool SearchSession::busy() const { return worker->busy(); }

QString SearchSession::number(qint64 value)
{
    // The C locale writes no group separators: players read 1,204.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    return locale.toString(value);
}

// ---------------------------------------------------------------- what it shows

SearchSession::StateRow SearchSession::stateRow(std::size_t index) const
{
    const marvek::SearchState& state = engine.State(index);
    StateRow row;
    // States are counted from 0 in the engine and from 1 in what the user reads; the + 1 in the
    // texts below has the same reason.
    row.number = QString::number(index + 1);
    row.name = QString::fromStdString(state.Name());
    row.size = tr("%1 bytes").arg(number(state.Size()));
    row.readAs = state.ReadAs().empty() ? tr("as is") : QString::fromStdString(state.ReadAs());
    row.path = QString::fromStdString(state.Path());
    row.sizeDiffers = engine.SizeDiffersFrom(index).has_value();
    QStringList notes;
    QStringList warnings;
    // Looks only at the states before this one, so of two equal states the later carries the note.
    // The shared content objects are compared and not their bytes, which costs nothing even for
    // large states. The first match is enough.
    for (std::size_t k = 0; k < index; ++k) {
        if (engine.State(k).SharedContent() == state.SharedContent()) {
            notes << tr("the same bytes as state %1, held once").arg(k + 1);
            warnings << tr("It holds the same bytes as state %1: a step between them finds every value unchanged.")
                            .arg(k + 1);
            break;
        }
    }
    // The value is the index of the state it differs from, not a size. It yields a short note for
    // the status and a full sentence for the warning.
    if (const auto other = engine.SizeDiffersFrom(index)) {
        notes << tr("its size differs from state %1").arg(*other + 1);
        warnings << tr("Its size differs from state %1 (%2 bytes): the steps between them compare the bytes both hold.")
                        .arg(*other + 1)
                        .arg(number(engine.State(*other).Size()));
    }
    row.warning = warnings.join(QLatin1Char('\n'));
    // The search goes on with the content it took, so a later write to the file is a note and no
    // warning.
    if (!state.FileStillHoldsIt()) {
        notes << tr("kept: its file was written since");
    }
    row.status = notes.isEmpty() ? tr("ready") : notes.join(QStringLiteral("; "));
    return row;
}

// Entry 0 is the start and entry n is the n-th step. chooseUndoStep relies on this: an entry's
// index is the number of steps that remain after going back to it.
QStringList SearchSession::history() const
{
    const auto& start = engine.StartOffsets();
    QStringList entries;
    entries << (start ? tr("Start: %1 offsets of %2")
                            .arg(number(static_cast<qint64>(start->Count())))
                            .arg(QFileInfo(QString::fromStdString(engine.StartReport())).fileName())
                      : tr("Start: every offset"));
    const auto& steps = engine.Steps();
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const qint64 left = static_cast<qint64>(steps[s].Left);
        entries << tr("%1. %2 — %3")
                       .arg(s + 1)
                       .arg(QString::fromStdString(engine.Describe(s)))
                       .arg(left == 1 ? tr("1 candidate") : tr("%1 candidates").arg(number(left)));
    }
    return entries;
}

QStringList SearchSession::undoneHistory() const
{
    QStringList entries;
    const auto& undone = engine.Undone();
    const std::size_t done = engine.Steps().size();
    // The last undone step is the first to be redone, so the list is walked from its end. With 2
    // steps done and 3 undone, k runs 2, 1, 0 and the entries are numbered 3, 4 and 5. The
    // decrement inside the test keeps the unsigned k from going below 0 in the body.
    for (std::size_t k = undone.size(); k-- > 0;) {
        entries << tr("%1. %2 (undone)")
                       .arg(done + (undone.size() - k))
                       .arg(QString::fromStdString(engine.Describe(undone[k].Request)));
    }
    return entries;
}

// True when steps have emptied the list. A null set is no such case, as every offset is still
// open, and neither is a start that was empty before a step ran.
bool SearchSession::noCandidateLeft() const
{
    const auto& candidates = engine.Candidates();
    return candidates && candidates->IsEmpty() && !engine.Steps().empty();
}

// Puts the number of candidates into words. Before there is a set the number is worked out from
// settings and state sizes; afterwards the set itself is counted. The typed case comes first
// because its count is of pairs and names the types too.
QString SearchSession::countText() const
{
    const auto& candidates = engine.Candidates();
    if (!candidates && engine.Settings().Typed() && engine.StateCount() > 0) {
        // Every (offset, type) pair is a candidate: their count.
        const auto count = static_cast<qint64>(offsetsChosen());
        const auto lanes = static_cast<qint64>(engine.Settings().LaneCount());
        const QString of = (count == 1 ? tr("1 candidate of %2") : tr("%1 candidates of %2").arg(number(count)))
                               .arg(lanes == 1 ? tr("1 type") : tr("%1 types").arg(lanes));
        return chosenRegions.isEmpty() ? of : tr("%1 in %2").arg(of, chosenRegions.join(QStringLiteral(", ")));
    }
    if (!candidates && !chosenRegions.isEmpty()) {
        const auto count = static_cast<qint64>(offsetsChosen());
        return (count == 1 ? tr("1 candidate in %2") : tr("%1 candidates in %2").arg(number(count)))
            .arg(chosenRegions.join(QStringLiteral(", ")));
    }
    if (!candidates) {
        return tr("every offset is a candidate");
    }
    if (candidates->IsEmpty()) {
        return engine.Steps().empty() ? tr("no candidate") : tr("no candidate left — step undone? [Undo]");
    }
    const auto count = static_cast<qint64>(candidates->Count());
    return count == 1 ? tr("1 candidate") : tr("%1 candidates").arg(number(count));
}

// Counts the candidates the settings allow before there is a set. Without a state there is no size
// to count in, and the early return also keeps State(0) from being asked for.
std::int64_t SearchSession::offsetsChosen() const
{
    if (engine.StateCount() == 0) {
        return 0;
    }
    // An offset must lie in each of the states, so the shortest one sets the limit: with states of
    // 8192 and 2048 bytes the count covers 2048 bytes.
    std::int64_t shortest = engine.State(0).Size();
    for (std::size_t k = 1; k < engine.StateCount(); ++k) {
        shortest = std::min(shortest, engine.State(k).Size());
    }
    const marvek::SearchSettings& settings = engine.Settings();
    // Over several types: each type's offsets, at its width and alignment.
    return settings.Typed() ? settings.CoveredPairs(shortest) : settings.CoveredOffsets(shortest);
}

QStringList SearchSession::stateTitles() const
{
    QStringList titles;
    for (std::size_t k = 0; k < engine.StateCount(); ++k) {
        titles << tr("State %1: %2").arg(k + 1).arg(QString::fromStdString(engine.State(k).Name()));
    }
    return titles;
}

// Reads the bytes around a row for display, at the width of the row's first type. The row must
// exist and have at least one type, since front() is taken unchecked. The model's caches are used
// for the reading.
marvek::ByteNeighbourhood SearchSession::bytesAround(int row)
{
    marvek::ByteNeighbourhood bytes;
    bytes.Read(model->offsetAt(row), model->rowTypes(row).front().Width, model->caches());
    return bytes;
}

// A request names its states by id, which stays the same when the list is reordered, so the ids
// are turned into present places here. If one is no longer listed the general sentence is used.
// States of 8192 and 2048 bytes give "the first 2048 bytes".
QString SearchSession::pairSizeNote(const StepRequest& request) const
{
    const auto base = engine.IndexOf(request.Base);
    const auto state = engine.IndexOf(request.State);
    if (!base || !state) {
        return tr("the states differ in size: the bytes both hold were compared");
    }
    return tr("states %1 and %2 differ in size: the first %3 bytes were compared")
        .arg(*base + 1)
        .arg(*state + 1)
        .arg(number(std::min(engine.State(*base).Size(), engine.State(*state).Size())));
}

// Tells the views to read the whole search again. The engine and chosenPair must be up to date
// before the call, because listeners read them as soon as the signals come. The table is reset
// last and may queue a sorting job.
void SearchSession::announceAll()
{
    emit statesChanged();
    emit settingsChanged();
    emit historyChanged();
    emit pairChanged();
    resetCandidates();
}

void SearchSession::refreshLayout()
{
    findLayout();
    // The alignment counts from the bus addresses of the layout's regions;
    // steps made keep the phases they were made with.
    marvek::SearchSettings aligned = engine.Settings();
    aligned.Phases = stateLayout ? marvek::RegionPhases(*stateLayout) : marvek::AlignmentPhases();
    // Undone steps count as well, since a redo brings back candidates found with the old phases.
    // The comparison spares the engine a change that changes nothing.
    if (!(aligned == engine.Settings()) && engine.Steps().empty() && engine.Undone().empty()) {
        engine.SetSettings(aligned);
    }
}

// Finds the memory layout of the first state and keeps it until that state's content is another
// one. That makes it cheap to call after each change. A null content equals the initial null, so
// an empty search returns at once.
void SearchSession::findLayout()
{
    const auto first = engine.StateCount() > 0 ? engine.State(0).SharedContent() : nullptr;
    if (first == layoutOf) {
        return;
    }
    // Noted before the search for a layout, so content without one is not searched again at the
    // next call.
    layoutOf = first;
    stateLayout.reset();
    if (!first) {
        return;
    }
    // The layout is found as marvek-scan finds it: in the decoded bytes,
    // by what held them.
    marvek::InputFile content;
    // Works on a duplicate of the file descriptor, so the state's own one stays open when this
    // local file object goes away.
    content.Adopt(marvek::ContentFile(marvek::DuplicateFd(first->Descriptor()), marvek::MemoryShare(), false));
    if (content.IsOpen()) {
        stateLayout = marvek::LayoutTable::Find(content, static_cast<std::uint64_t>(first->Size()),
                                                marvek::ContainerOf(engine.State(0).Innermost()));
    }
}

// Sets the byte order from the layout of state 1 and returns a sentence about it, or an empty text
// when there is nothing to say. An order the user has chosen is left alone, and so is a search
// with steps, whose candidates were found with the present order.
QString SearchSession::takeLayoutByteOrder()
{
    findLayout();
    if (byteOrderChosen || !engine.Steps().empty()) {
        return {};
    }
    const marvek::ByteOrderChoice order(stateLayout ? &*stateLayout : nullptr,
                                        marvek::ByteOrderChoice::Asked::Nothing);
    marvek::SearchSettings settings = engine.Settings();
    // The order is set even if the layout did not decide it; the sentence below is returned only
    // when it did.
    if (settings.Type.BigEndian != order.BigEndian()) {
        settings.Type.BigEndian = order.BigEndian();
        engine.SetSettings(settings);
    }
    // Over several types both byte orders are hunted: the box is greyed
    // and nothing is said of it.
    if (!order.ByLayout() || settings.Typed()) {
        return {};
    }
    return tr("State 1 is a %1, whose console stores its values high byte first: Big-endian is checked.")
        .arg(QString::fromStdString(stateLayout->Name()));
}

// Fills the table anew after a change and then asks again for the sort order and filter it had.
// The old orders are read first, since the reset puts the model back to its default. The layout is
// refreshed before the reset because the model receives a pointer to it.
void SearchSession::resetCandidates()
{
    const CandidateOrder::Request previous = model->order();
    const TypedOrder::Request previousTyped = model->typedOrder();
    const bool wasTyped = model->typed();
    refreshLayout();
    model->reset(engine, stateLayout ? &*stateLayout : nullptr);
    emit candidatesChanged();
    // An order by offset is not carried over, because it may be what a ranking of too many
    // candidates fell back to. Fewer may be left now, so the ranking is tried again.
    if (model->typed()) {
        // Ranked unless another order was asked for.
        TypedOrder::Request again = wasTyped && previousTyped.SortKey != TypedOrder::Key::Offset ? previousTyped
                                                                                                   : TypedOrder::Request();
        again.Filter = filterValue;
        // A sort by a column that is gone would ask for a state that is not there: with two states
        // left, State 2 is out of range. A difference needs two states. Both fall back to the
        // default order, with the filter kept.
        if ((again.SortKey == TypedOrder::Key::Value && again.State >= engine.StateCount()) ||
            (again.SortKey == TypedOrder::Key::Difference && engine.StateCount() < 2)) {
            again = TypedOrder::Request();
            again.Filter = filterValue;
        }
        const auto& pairs = engine.Candidates();
        if (pairs && !pairs->IsEmpty()) {
            // Started from the event loop so that the caller can finish first, including the
            // status line it sends after announceAll. The ranking is quiet and puts that line back
            // at its end.
            QTimer::singleShot(0, this, [this, again] { requestTypedOrder(again, true); });
        }
        return;
    }
    CandidateOrder::Request again = previous;
    again.Filter = filterValue;
    // The same check for a search over one type: a value column needs its state, the difference
    // needs two.
    const bool columnGone = (again.SortKey == CandidateOrder::Key::Value && again.State >= engine.StateCount()) ||
                            (again.SortKey == CandidateOrder::Key::Difference && engine.StateCount() < 2);
    if (columnGone) {
        again = CandidateOrder::Request();
        again.Filter = filterValue;
    }
    const auto& candidates = engine.Candidates();
    // The freshly reset model already shows the default order, so a job is needed just for another
    // order or a filter.
    if (candidates && !candidates->IsEmpty() && !(again == CandidateOrder::Request())) {
        QTimer::singleShot(0, this, [this, again] { requestOrder(again); });
    }
}

// ---------------------------------------------------------------- messages

void SearchSession::showMessage(const Message& message)
{
    const UserDialogs::Icon icon = message.Type == Message::Kind::Error     ? UserDialogs::Icon::Error
                                   : message.Type == Message::Kind::Warning ? UserDialogs::Icon::Warning
                                                                            : UserDialogs::Icon::Information;
    const QString text = QString::fromStdString(message.Text);
    // The status line takes the first line of the text and the box the whole of it. The line is
    // sent before the box opens, so it can be read behind it.
    emit statusChanged(text.section(QLatin1Char('\n'), 0, 0));
    dialogs.message(nullptr, QString::fromStdString(message.Title()), text, icon);
}

void SearchSession::showError(const QString& text) { showMessage(Message::Error(text.toStdString())); }

bool SearchSession::confirm(const QString& title, const QString& text)
{
    return dialogs.ask(nullptr, title, text, UserDialogs::Buttons::YesNo) == UserDialogs::Answer::Yes;
}

// Asks before states and steps are thrown away, and agrees at once when nothing is unsaved.
// `action` begins the closing question, so it has to be a phrase such as "Open another search".
bool SearchSession::confirmDiscard(const QString& action)
{
    if (!hasUnsavedWork()) {
        return true;
    }
    return confirm(tr("Unsaved Search"), tr("The states and steps of this search are not saved. %1 anyway?").arg(action));
}

void SearchSession::setModified(bool value)
{
    if (modified != value) {
        modified = value;
        emit modifiedChanged(modified);
    }
}

void SearchSession::setPath(const QString& path)
{
    if (currentFile != path) {
        currentFile = path;
        emit pathChanged(currentFile);
    }
}

// Remembers the folder of the last file used, where the next dialog opens. An empty path leaves
// the folder as it was.
void SearchSession::noteFolder(const QString& path)
{
    if (!path.isEmpty()) {
        folder = QFileInfo(path).absolutePath();
    }
}

// With the folder /a/b an empty name gives "/a/b/" and "x.txt" gives "/a/b/x.txt". Before a folder
// is known the name is returned as it is.
QString SearchSession::suggestIn(const QString& name) const
{
    if (folder.isEmpty()) {
        return name;
    }
    return name.isEmpty() ? folder + QLatin1Char('/') : QDir(folder).filePath(name);
}

// ---------------------------------------------------------------- the pair

std::optional<std::pair<std::size_t, std::size_t>> SearchSession::stepPair() const
{
    // The chosen pair holds places in the list, so both are checked against the present count.
    // Without a usable choice the engine proposes the next pair, which may be none.
    if (chosenPair && chosenPair->first < engine.StateCount() && chosenPair->second < engine.StateCount()) {
        return chosenPair;
    }
    return engine.NextPair();
}

// Fixes the two states the next step compares. The base may stand after the other state, but a
// state cannot be compared with itself. Since places are stored and not ids, the methods that
// remove or move a state reset the choice.
bool SearchSession::choosePair(std::size_t base, std::size_t state)
{
    if (base >= engine.StateCount() || state >= engine.StateCount() || base == state) {
        return false;
    }
    chosenPair = std::make_pair(base, state);
    emit pairChanged();
    return true;
}

// ---------------------------------------------------------------- states

void SearchSession::chooseStates()
{
    if (busy()) {
        return;
    }
    const QStringList names = dialogs.chooseFileNames(
        nullptr, {tr("Add States"), StateFilter, FileRequest::Mode::ExistingFiles, {}, suggestIn({})});
    if (!names.isEmpty()) {
        addStates(names);
    }
}

// Can be called without the dialog, so it checks for a running job itself and says why nothing
// happens. The folder is noted from the last path, and the StateAdder does the reading.
void SearchSession::addStates(const QStringList& paths)
{
    if (busy()) {
        emit statusChanged(tr("Wait for the running job to end before adding states."));
        return;
    }
    if (paths.isEmpty()) {
        return;
    }
    noteFolder(paths.back());
    adder->add(paths);
}

// Removes a state at once if no step uses it. Otherwise the steps that compare it are dropped,
// after a question, and the others run again. With steps on states 1 and 2, 2 and 3, 1 and 3,
// removing state 2 drops two and repeats one.
void SearchSession::removeState(int index)
{
    if (busy() || index < 0 || index >= static_cast<int>(engine.StateCount())) {
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    const auto first = engine.FirstStepUsing(at);
    if (!first) {
        engine.RemoveState(at);
        chosenPair.reset();
        setModified(true);
        announceAll();
        return;
    }
    // Steps refer to states by id, so the index is turned into one before the requests are sorted
    // out.
    const std::uint64_t id = engine.State(at).Id();
    std::vector<StepRequest> kept;
    int dropped = 0;
    for (const StepRequest& request : engine.Requests()) {
        if (request.Base == id || request.State == id) {
            ++dropped;
        } else {
            kept.push_back(request);
        }
    }
    const QString question =
        tr("%n step(s) compare state %1. Removing it drops them and runs the %2 other steps again. Remove it?", nullptr,
           dropped)
            .arg(index + 1)
            .arg(kept.size());
    if (!confirm(tr("Remove a State"), question)) {
        return;
    }
    StateSearch::Snapshot snapshot = engine.Snap();
    // Only the snapshot loses the state here. The engine keeps it until the function passed to
    // replay runs, so a cancelled replay changes nothing.
    snapshot.States.erase(snapshot.States.begin() + index);
    replay(snapshot, kept, tr("Running the steps again without state %1...").arg(index + 1), [this, at] {
        engine.RemoveState(at);
        chosenPair.reset();
    });
}

// Moves a state to place `to`, counted after it was taken out. True means the move was made or its
// replay was started, so the list may still show the old order on return. False means it was
// refused or declined.
bool SearchSession::moveState(int index, int to)
{
    if (busy() || index < 0 || to < 0 || index >= static_cast<int>(engine.StateCount()) ||
        to >= static_cast<int>(engine.StateCount()) || index == to) {
        return false;
    }
    // A step relates two places of the list: after the move it compares
    // the states that are then in those places.
    std::vector<std::shared_ptr<marvek::SearchState>> order;
    for (std::size_t k = 0; k < engine.StateCount(); ++k) {
        order.push_back(engine.SharedState(k));
    }
    // Taken out first and then put in: moving place 0 to 2 in A B C leaves B C and then gives B C
    // A.
    auto moved = order[static_cast<std::size_t>(index)];
    order.erase(order.begin() + index);
    order.insert(order.begin() + to, moved);
    std::vector<StepRequest> requests = engine.Requests();
    bool changed = false;
    for (StepRequest& request : requests) {
        const StepRequest was = request;
        // IndexOf gives the place the state had before the move, and `order` the state standing
        // there now. After A B C becomes B C A, a step that compared A with B compares B with C.
        // The states of each request must still be in the list, as the index is used unchecked.
        request.Base = order[*engine.IndexOf(request.Base)]->Id();
        request.State = order[*engine.IndexOf(request.State)]->Id();
        changed = changed || !(request == was);
    }
    // One function for both ways: called directly when no step changes, or by replay once the new
    // results are there.
    auto move = [this, index, to] {
        engine.MoveState(static_cast<std::size_t>(index), static_cast<std::size_t>(to));
        chosenPair.reset();
    };
    // No step is affected when the places that changed hands are used by none, so nothing has to
    // run again.
    if (!changed) {
        move();
        setModified(true);
        announceAll();
        return true;
    }
    if (!confirm(tr("Move a State"), tr("Steps compare the states by their places in the list. Moving state %1 to place "
                                        "%2 runs the steps again on the states then in their places. Move it?")
                                         .arg(index + 1)
                                         .arg(to + 1))) {
        return false;
    }
    StateSearch::Snapshot snapshot = engine.Snap();
    snapshot.States = order;
    replay(snapshot, requests, tr("Running the steps again with state %1 in place %2...").arg(index + 1).arg(to + 1), move);
    return true;
}

// Takes what the settings controls hold, checks it and passes it to applySettings. After a refusal
// settingsChanged is sent, so the controls can show the engine's values again.
void SearchSession::changeSettings(const Settings& settings)
{
    if (busy()) {
        return;
    }
    marvek::SearchSettings wanted;
    wanted.Type = settings.type;
    wanted.Align = settings.align;
    wanted.Lanes = settings.lanes;
    wanted.NaturalAlign = settings.naturalAlign;
    if (wanted.NaturalAlign) {
        const int width = wanted.Type.Width;
        // Natural alignment follows the width: a 4-byte value is looked for at multiples of 4. A
        // width such as 3 has no natural alignment and gets 1, which means each offset.
        wanted.Align = width == 2 || width == 4 || width == 8 ? width : 1;
    }
    // Once the byte order was changed here, takeLayoutByteOrder no longer overrides it.
    byteOrderChosen = byteOrderChosen || wanted.Type.BigEndian != engine.Settings().Type.BigEndian;
    // A search over several types does not use the single type, so a bad combination there is no
    // obstacle.
    if (!wanted.Typed() && !wanted.Type.Valid()) {
        showError(tr("Floats are 4 or 8 bytes wide and BCD values 1 to 4, neither signed"));
        emit settingsChanged();
        return;
    }
    const bool floats = wanted.Type.IsFloat() || std::any_of(wanted.Lanes.begin(), wanted.Lanes.end(),
                                                             [](const marvek::ValueType& t) { return t.IsFloat(); });
    // The tolerance is read when the single type or one of the listed types is a float. For other
    // types, or an empty box, the default of the new settings stays.
    if (floats && !settings.tolerance.trimmed().isEmpty()) {
        std::string why;
        const std::string typed = settings.tolerance.trimmed().toStdString();
        const auto tolerance = marvek::ValueText::ReadTolerance(typed, why);
        if (!tolerance) {
            showError(tr("The tolerance \"%1\" %2").arg(QString::fromStdString(typed), QString::fromStdString(why)));
            emit settingsChanged();
            return;
        }
        wanted.Tolerance = *tolerance;
    }
    // Regions and phases are not among the controls' values. Without this copy a change of type
    // would silently lift the region limit.
    wanted.Spans = engine.Settings().Spans;
    wanted.Phases = engine.Settings().Phases;
    if (settings.ranged) {
        if (settings.rangeStart.trimmed().isEmpty() || settings.rangeEnd.trimmed().isEmpty()) {
            return;  // until both ends are typed
        }
        const auto first = parseNumber(settings.rangeStart);
        const auto last = parseNumber(settings.rangeEnd);
        // The end is not included: 0x100 to 0x200 covers the offsets 0x100 to 0x1FF. An end equal
        // to the start would cover nothing and is refused.
        if (!first || !last || *first < 0 || *last <= *first) {
            showError(tr("The offset range must be a start and a greater end (not included), in decimal or with 0x "
                         "in hex"));
            emit settingsChanged();
            return;
        }
        wanted.RangeStart = *first;
        wanted.RangeEnd = *last;
    }
    applySettings(wanted, tr("The search reads the states with the new value type and offsets."),
                  tr("Running the %n step(s) again with the new value type and offsets...", nullptr,
                     static_cast<int>(engine.Steps().size())));
}

// Renumbers the start's candidates for other types. A candidate number stands for an offset
// together with a type's place in the list, the lane, so the same number means something else
// after the list changes. Going from types A and B to B alone, offset 16 as A drops out and offset
// 16 as B stays under its new lane.
marvek::CandidateSet::Shared SearchSession::relaned(const marvek::CandidateSet::Shared& start,
                                                    const marvek::SearchSettings& from, const marvek::SearchSettings& to)
{
    // If the numbering is the same the very same set is returned, and applySettings compares the
    // pointers to see that nothing needs renumbering.
    if (!start || (from.Lanes == to.Lanes && (from.Typed() || from.Type == to.Type))) {
        return start;
    }
    std::vector<std::int64_t> kept;
    start->ForEach(0, [&](std::size_t, std::int64_t pair) {
        const std::int64_t offset = from.OffsetOf(pair);
        if (!from.Typed()) {
            // An offset of one type: every type of the new search there.
            for (std::size_t lane = 0; lane < to.LaneCount(); ++lane) {
                // One offset of a single-type search becomes as many candidates as the new search
                // has types: with three types, offset 16 gives three pairs.
                kept.push_back(to.PairOf(offset, lane));
            }
            return true;
        }
        const marvek::ValueType& type = from.LaneType(from.LaneOf(pair));
        for (std::size_t lane = 0; lane < to.LaneCount(); ++lane) {
            // Only the last pair kept is compared, which is enough to stop a repeat that follows
            // directly.
            if (to.LaneType(lane) == type && (kept.empty() || kept.back() != to.PairOf(offset, lane))) {
                kept.push_back(to.PairOf(offset, lane));
            }
        }
        return true;
    });
    return marvek::CandidateSet::FromList(std::move(kept));
}

// Puts new settings in place, directly without steps and by a replay with them. `done` is the
// status line of the first way, `running` that of the second. Equal settings return early, so the
// search is not marked as modified.
void SearchSession::applySettings(const marvek::SearchSettings& wanted, const QString& done, const QString& running)
{
    if (wanted == engine.Settings()) {
        return;
    }
    // The start's candidates are numbered by the types of the search.
    const marvek::CandidateSet::Shared start = relaned(engine.StartOffsets(), engine.Settings(), wanted);
    if (engine.Steps().empty()) {
        // The settings go first, because the start set handed over next is numbered by them.
        engine.SetSettings(wanted);
        if (start && start != engine.StartOffsets()) {
            engine.StartFromOffsets(start->ToVector(), engine.StartReport());
        }
        setModified(true);
        announceAll();
        emit statusChanged(done);
        return;
    }
    // The new settings and the renumbered start go into the snapshot, and the engine keeps the old
    // ones until the replay ends. There is nothing else to take over, hence the empty function.
    StateSearch::Snapshot snapshot = engine.Snap();
    snapshot.Settings = wanted;
    snapshot.Start = start;
    replay(snapshot, engine.Requests(), running, {});
}

// Shows the list of all value types with `ticked` preselected. The rows of the dialog are the
// places in Every(), which is how the answer is turned back into types. Cancelling and ticking
// nothing both give nullopt, so a caller gets at least one type or none at all.
std::optional<std::vector<marvek::ValueType>> SearchSession::chooseTypes(const std::vector<marvek::ValueType>& ticked)
{
    const std::vector<marvek::ValueType>& every = marvek::ValueType::Every();
    QStringList items;
    QList<int> first;
    for (std::size_t k = 0; k < every.size(); ++k) {
        items << QStringLiteral("%1 — %2").arg(QString::fromStdString(every[k].ShortName()),
                                                QString::fromStdString(every[k].Name()));
        if (std::find(ticked.begin(), ticked.end(), every[k]) != ticked.end()) {
            first << static_cast<int>(k);
        }
    }
    const auto chosen = dialogs.chooseItems(nullptr, tr("Some Types"), tr("Hunt over the types ticked:"), items, first);
    if (!chosen || chosen->isEmpty()) {
        return std::nullopt;
    }
    std::vector<marvek::ValueType> types;
    for (const int k : *chosen) {
        types.push_back(every.at(static_cast<std::size_t>(k)));
    }
    return types;
}

// Offers only the types the row has candidates of, and gives nullopt for a row outside the table.
std::optional<marvek::ValueType> SearchSession::chooseRowType(int row, const QString& title, const QString& question)
{
    if (row < 0 || row >= model->rowCount()) {
        return std::nullopt;
    }
    return CandidateActions::chooseType(dialogs, model->rowTypes(row), title, question);
}

void SearchSession::keepOnlyType(int row)
{
    if (busy() || !model->typed()) {
        return;
    }
    const auto type = chooseRowType(row, tr("Keep Only This Type"), tr("Go on with which type, at every offset?"));
    if (!type) {
        return;
    }
    marvek::SearchSettings wanted = engine.Settings();
    // The search remains one over a list of types, now with a single entry, so the table keeps its
    // typed form and the start's candidates of the other types drop out.
    wanted.Lanes = {*type};
    const QString name = QString::fromStdString(type->ShortName());
    applySettings(wanted, tr("The search goes on over %1 alone.").arg(name),
                  tr("Running the %n step(s) again over %1 alone...", nullptr, static_cast<int>(engine.Steps().size()))
                      .arg(name));
}

void SearchSession::keepOnlyCandidate(int row)
{
    if (busy() || !model->typed() || row < 0 || row >= model->rowCount()) {
        return;
    }
    const std::int64_t offset = model->offsetAt(row);
    marvek::SearchSettings wanted = engine.Settings();
    // The range is about where a value starts and leaves out its end, so offset 0x20 alone is 0x20
    // to 0x21, however wide the types are.
    wanted.RangeStart = offset;
    wanted.RangeEnd = offset + 1;
    const QString where = QString::fromStdString(marvek::MemoryLayout::OffsetText(static_cast<std::uint64_t>(offset)));
    applySettings(wanted, tr("The search keeps offset %1 alone.").arg(where),
                  tr("Running the %n step(s) again at offset %1 alone...", nullptr,
                     static_cast<int>(engine.Steps().size()))
                      .arg(where));
}

// Limits the offsets to the named regions; an empty list lifts the limit. Names have a meaning
// only through the layout of the first state, so without one they are refused.
void SearchSession::chooseRegions(const QStringList& names)
{
    if (busy()) {
        return;
    }
    marvek::SearchSettings wanted = engine.Settings();
    wanted.Spans.clear();
    QStringList chosen;
    if (!names.isEmpty()) {
        if (!stateLayout) {
            showError(tr("The search cannot be limited to regions: %1")
                          .arg(QString::fromStdString(marvek::LayoutTable::NoLayoutReason())));
            emit settingsChanged();
            return;
        }
        const marvek::RegionSelection selection = stateLayout->Select(names.join(QLatin1Char(',')).toStdString());
        if (!selection.Valid()) {
            showError(QString::fromStdString(selection.Error()));
            emit settingsChanged();
            return;
        }
        // The names are taken from the selection and not from the argument, so what is shown is
        // what was selected.
        for (const std::string& name : selection.Names()) {
            chosen << QString::fromStdString(name);
        }
        // Even every region is a limit: the offsets in none are left out.
        wanted.Spans = spansOf(selection);
    }
    // Names are compared as well as settings, because different names can stand for the same spans
    // and the shown text would then be out of date.
    if (wanted == engine.Settings() && chosen == chosenRegions) {
        return;
    }
    const QString within = chosen.isEmpty() ? tr("every region") : chosen.join(QStringLiteral(", "));
    if (engine.Steps().empty()) {
        engine.SetSettings(wanted);
        chosenRegions = chosen;
        setModified(true);
        announceAll();
        emit statusChanged(tr("The search takes its offsets from %1.").arg(within));
        return;
    }
    StateSearch::Snapshot snapshot = engine.Snap();
    snapshot.Settings = wanted;
    // The names are taken over together with the new results. After a cancelled replay they still
    // fit the spans the engine has.
    replay(snapshot, engine.Requests(),
           tr("Running the %n step(s) again within %1...", nullptr, static_cast<int>(engine.Steps().size())).arg(within),
           [this, chosen] { chosenRegions = chosen; });
}

// Runs `requests` again on `snapshot` in the worker and makes the result the search. `adopt`
// applies what the snapshot changed outside the results, such as a removed state, and may be
// empty. Until the closing function runs, the engine is untouched.
void SearchSession::replay(StateSearch::Snapshot snapshot, std::vector<StepRequest> requests, QString what,
                           std::function<void()> adopt)
{
    // Shared by the working function and the closing one, so it lives until both are done with it.
    auto outcome = std::make_shared<StateSearch::ReplayOutcome>();
    // Counted now, since the undone steps are gone once the replay is adopted, and the status line
    // still has to mention them.
    const std::size_t undone = engine.Undone().size();
    worker->start(
        [snapshot, requests, outcome](marvek::ProgressSink& progress, const std::atomic<bool>* cancel) {
            *outcome = StateSearch::Replay(snapshot, requests, progress, cancel);
        },
        [this, outcome, adopt, requests, undone] {
            endJob();
            if (outcome->Cancelled) {
                // The controls may already show the settings that were asked for, so they are told
                // to read the old ones again.
                emit settingsChanged();
                emit statusChanged(tr("Running the steps again was cancelled; the search is as it was."));
                return;
            }
            // Runs before AdoptReplay, so the list of states already matches the results that are
            // put in.
            if (adopt) {
                adopt();
            }
            // Copied out before the outcome is moved into the engine.
            const std::optional<std::size_t> failed = outcome->FailedStep;
            const std::optional<Message> failure = outcome->Failure;
            const std::vector<Message> warnings = outcome->Warnings;
            engine.AdoptReplay(std::move(*outcome));
            setModified(true);
            announceAll();
            QString status = tr("%n step(s) run again: %1", nullptr, static_cast<int>(engine.Steps().size())).arg(countText());
            if (undone > 0) {
                status += tr("; the %n undone step(s) were dropped", nullptr, static_cast<int>(undone));
            }
            emit statusChanged(status);
            // The failed step is counted from 0: with 5 requests and a failure at 2, the text
            // names step 3 and says that 3 steps were dropped. The steps before it stay.
            if (failed) {
                showError(tr("Step %1 could not run again, and the %n step(s) from it on were dropped: %2", nullptr,
                             static_cast<int>(requests.size() - *failed))
                              .arg(*failed + 1)
                              .arg(QString::fromStdString(failure ? failure->Text : std::string())));
            } else if (!warnings.empty()) {
                emit statusChanged(tr("%1; some steps compare states of different sizes, within the bytes both hold")
                                       .arg(status));
            }
        });
    beginJob(what);
}

// ---------------------------------------------------------------- the watched slot

void SearchSession::chooseWatchFile()
{
    if (busy()) {
        return;
    }
    if (const auto name = dialogs.chooseFileName(
            nullptr, {tr("Watch a File"), StateFilter, FileRequest::Mode::ExistingFile, tr("Watch"), suggestIn({})})) {
        watchFile(*name);
    }
}

// Starts the watch first and then adds the file as it is now, so a write that comes while it is
// being read is not missed by the watch.
void SearchSession::watchFile(const QString& path)
{
    if (busy()) {
        emit statusChanged(tr("Wait for the running job to end before watching a file."));
        return;
    }
    noteFolder(path);
    slot->start(path, std::nullopt);
    emit watchChanged();
    // The file as it is now is the first state; each write after it another.
    adder->addWatched(path);
}

void SearchSession::stopWatching()
{
    if (slot->active()) {
        // Copied before the stop, so the status line has the name whatever the watch keeps
        // afterwards.
        const QString path = slot->path();
        slot->stop();
        emit watchChanged();
        emit statusChanged(tr("Stopped watching %1").arg(QFileInfo(path).fileName()));
    }
}

bool SearchSession::watching() const { return slot->active(); }

QString SearchSession::watchedPath() const { return slot->path(); }

void SearchSession::setWatchStep(std::optional<Test> test)
{
    // Concerns the states still to arrive; nothing is run on those already there. nullopt means
    // that new states are just added.
    stepOnArrival = test;
    emit watchChanged();
}

void SearchSession::pollWatch() { slot->poll(); }

void SearchSession::watchedWritten(const QString& path)
{
    // A write during a job is not lost. After a pause the watch looks at the file again and may
    // report it once more, which leads back here until the session is free.
    if (busy()) {
        // Looked at again once the job has ended.
        QTimer::singleShot(SlotWatch::LookInterval, this, [this] { slot->retry(); });
        return;
    }
    adder->addWatched(path);
}

// ---------------------------------------------------------------- steps

bool SearchSession::applyStep(Test test, const QString& operandText, const QString& beforeText, bool exact)
{
    // A key held down, or pressed again while a message of the last step is
    // open, runs no second step.
    if (busy() || inStepMessage) {
        // True does not say that the step ran. False is kept for a number that cannot be read, so
        // the caller can leave its input open for correction.
        return true;
    }
    // `exact` means something for the Values test alone and is cleared for the others, so it
    // cannot slip into their request.
    exact = exact && test == Test::Values;
    const marvek::ValueType& type = engine.Type();
    const bool amount = StepRequest::TakesAmount(test);
    // Integers are typed in decimal or hex and kept in decimal; the numbers
    // of the other types as typed, read when the step is checked.
    const auto number = [&type](const QString& typed) -> std::optional<std::string> {
        // For an integer type "0x10" becomes "16", so a step's text does not depend on how it was
        // typed. For a float "2.5e3" is passed on as typed, and just an empty text is refused
        // here.
        if (type.IsInteger()) {
            const auto whole = parseNumber(typed);
            return whole ? std::optional(std::to_string(*whole)) : std::nullopt;
        }
        const QString trimmed = typed.trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed.toStdString());
    };
    const QString how = type.IsFloat() ? tr("as a number such as 99, -1.5 or 2.5e3")
                        : type.IsBcd() ? tr("in decimal digits")
                                       : tr("in decimal or with 0x in hex");
    std::string operand;
    std::string before;
    // For Between the operand is the high end and `before` the low end. For an exact Values step
    // they are the later and the earlier state's value.
    if (StepRequest::TakesOperand(test)) {
        const auto typed = number(operandText);
        if (!typed) {
            showError(amount                  ? tr("Type the amount N of the step, %1").arg(how)
                      : test == Test::Between ? tr("Type the high end of the step's range, %1").arg(how)
                                              : tr("Type the value V of the step, %1").arg(how));
            return false;
        }
        operand = *typed;
    }
    if (StepRequest::TakesBefore(test, exact)) {
        const auto typed = number(beforeText);
        if (!typed) {
            showError(test == Test::Between ? tr("Type the low end of the step's range, %1").arg(how)
                                            : tr("Type the value the earlier state holds, %1").arg(how));
            return false;
        }
        before = *typed;
    }
    // Asked after the numbers were read, so a bad number is reported first. Without two states the
    // answer is true, as no typed text is at fault.
    const auto pair = stepPair();
    if (!pair) {
        showError(tr("Add a second state first: a step compares two states."));
        return true;
    }
    const StepRequest request = engine.Request(pair->first, pair->second, test, operand, before, exact);
    // The engine has the last word on whether the request can run, including numbers that were
    // passed on as typed.
    if (auto refusal = engine.CheckStep(request)) {
        showMessage(*refusal);
        return true;
    }
    runStep(request, nullptr);
    return true;
}

// Runs one step on a snapshot and commits its outcome. `after`, which may be null, is called at
// the end with whether the step was kept, so a caller can go on from there.
void SearchSession::runStep(const StepRequest& request, StepDone after)
{
    const StateSearch::Snapshot snapshot = engine.Snap();
    auto outcome = std::make_shared<StateSearch::StepOutcome>();
    const QString what = QString::fromStdString(engine.Describe(request));
    // A step over no candidate reads nothing: no job for it.
    if (snapshot.Candidates && snapshot.Candidates->IsEmpty()) {
        // The outcome is filled in by hand: nothing removed and the same empty set left. A filled
        // Left is also the sign further down to finish without the worker.
        outcome->Request = request;
        outcome->From = snapshot.Candidates;
        outcome->Left = snapshot.Candidates;
        outcome->Removed = marvek::CandidateSet::Empty();
    }
    // The common end of both ways, with or without a job. It holds its own copies of the request
    // and its text, because it may run long after this method has returned.
    auto finish = [this, outcome, after, what, request] {
        // What is needed later is copied here, before Commit takes the outcome away.
        const bool cancelled = outcome->Cancelled;
        const std::optional<Message> warning = outcome->Warning;
        std::size_t dropped = 0;
        const std::optional<Message> failure = engine.Commit(std::move(*outcome), &dropped);
        const bool kept = !cancelled && !failure;
        if (kept) {
            // The choice was for this step; the next one gets the engine's proposal again.
            chosenPair.reset();
            setModified(true);
        }
        announceAll();
        if (cancelled) {
            emit statusChanged(tr("The step was cancelled; the candidates are as they were."));
        } else if (failure) {
            // The box can let key presses through while it is open. The flag makes applyStep
            // ignore them, so a repeated key does not start a step behind the message.
            inStepMessage = true;
            showMessage(*failure);
            inStepMessage = false;
        } else {
            QString status = tr("%1 — %2").arg(what, countText());
            if (dropped > 0) {
                status += tr(" (the %n undone step(s) after it were dropped)", nullptr, static_cast<int>(dropped));
            }
            // States of different sizes were said when they were added;
            // the step says it again in its line, not in a box.
            if (warning) {
                status += tr("; %1").arg(pairSizeNote(request));
            }
            emit statusChanged(status);
        }
        // Called last, when engine, views and status line are settled, as it may start the next
        // step.
        if (after) {
            after(kept);
        }
    };
    // Finishes at once for the empty case. endJob is not called, since no job was announced.
    if (outcome->Left) {
        finish();
        return;
    }
    worker->start(
        [snapshot, request, outcome](marvek::ProgressSink& progress, const std::atomic<bool>* cancel) {
            *outcome = StateSearch::RunStep(snapshot, request, progress, cancel);
        },
        [this, finish] {
            endJob();
            finish();
        });
    beginJob(tr("Narrowing: %1...").arg(what));
}

void SearchSession::chooseStartReport()
{
    if (busy()) {
        return;
    }
    if (const auto name = dialogs.chooseFileName(
            nullptr, {tr("Start From a Report"), ReportFilter, FileRequest::Mode::ExistingFile, {}, suggestIn({})})) {
        startFromReport(*name);
    }
}

// Limits the start to the offsets listed in a report. Steps made so far would not fit the new
// start, so dropping them is confirmed first. The folder is noted after success, and a report that
// cannot be read does not change what the dialogs suggest.
void SearchSession::startFromReport(const QString& path)
{
    if (busy()) {
        return;
    }
    if (!engine.Steps().empty() &&
        !confirm(tr("Start Again"), tr("Starting from a report drops the %n step(s) of the search. Go on?", nullptr,
                                       static_cast<int>(engine.Steps().size())))) {
        return;
    }
    if (auto failure = engine.StartFromReport(path.toStdString())) {
        showMessage(*failure);
        return;
    }
    noteFolder(path);
    setModified(true);
    announceAll();
    emit statusChanged(tr("The search starts from the %1 offsets of %2")
                           .arg(number(static_cast<qint64>(engine.StartOffsets()->Count())))
                           .arg(QFileInfo(path).fileName()));
}

void SearchSession::startFromEveryOffset()
{
    // Without a start set the search already starts from every offset, and asking to drop its
    // steps would be for nothing.
    if (busy() || !engine.StartOffsets()) {
        return;
    }
    if (!engine.Steps().empty() &&
        !confirm(tr("Start Again"), tr("Starting from every offset drops the %n step(s) of the search. Go on?",
                                       nullptr, static_cast<int>(engine.Steps().size())))) {
        return;
    }
    engine.StartFromEveryOffset();
    setModified(true);
    announceAll();
}

void SearchSession::undo()
{
    if (busy() || engine.Steps().empty()) {
        return;
    }
    undoTo(static_cast<int>(engine.Steps().size()) - 1);
}

void SearchSession::redo()
{
    if (busy() || !canRedo()) {
        return;
    }
    redoTo(static_cast<int>(engine.Steps().size()) + 1);
}

void SearchSession::chooseUndoStep()
{
    if (busy() || engine.Steps().empty()) {
        return;
    }
    QStringList items = history();
    // The last entry is where the search stands now, so it is no place to go back to. With 3 steps
    // the list is Start, 1, 2, and the index chosen is the number of steps to keep. The
    // preselected last entry does the same as a plain undo.
    items.removeLast();
    if (const auto chosen = dialogs.chooseItem(nullptr, tr("Undo to a Step"), tr("Go back to the candidates left by:"),
                                               items, static_cast<int>(items.size()) - 1)) {
        undoTo(*chosen);
    }
}

// `steps` is the number of steps that remain, with 0 for the start. It has to be lower than the
// present number. The later steps go to the engine's undone list, from which redoTo takes them.
void SearchSession::undoTo(int steps)
{
    if (busy() || steps < 0 || steps >= static_cast<int>(engine.Steps().size())) {
        return;
    }
    engine.UndoTo(static_cast<std::size_t>(steps));
    chosenPair.reset();
    setModified(true);
    announceAll();
    emit statusChanged(tr("Back to step %1: %2; %n later step(s) kept for redo", nullptr,
                          static_cast<int>(engine.Undone().size()))
                           .arg(steps)
                           .arg(countText()));
}

void SearchSession::redoTo(int steps)
{
    if (busy() || steps <= static_cast<int>(engine.Steps().size())) {
        return;
    }
    // Stops as well when the engine has nothing more to redo, so too high a number redoes what
    // there is. The status line therefore reads the count reached and not the one asked for.
    while (static_cast<int>(engine.Steps().size()) < steps && engine.RedoStep()) {
    }
    chosenPair.reset();
    setModified(true);
    announceAll();
    emit statusChanged(tr("Forward to step %1: %2").arg(engine.Steps().size()).arg(countText()));
}

// ---------------------------------------------------------------- files

void SearchSession::chooseOpenSearch()
{
    // Unsaved work is asked about before the file dialog opens. openSearch does not ask, so
    // another caller has to do it.
    if (busy() || !confirmDiscard(tr("Open another search"))) {
        return;
    }
    if (const auto name = dialogs.chooseFileName(
            nullptr, {tr("Open a Search"), SearchFilter, FileRequest::Mode::ExistingFile, {}, suggestIn({})})) {
        openSearch(*name);
    }
}

void SearchSession::openSearch(const QString& path)
{
    if (busy()) {
        return;
    }
    // Loaded into an object of its own, so a file that cannot be read leaves the current search
    // alone. It is shared because the StateAdder goes on working with it.
    auto saved = std::make_shared<SearchFile>();
    if (const auto failure = SearchFile::load(path, *saved)) {
        showError(*failure);
        return;
    }
    noteFolder(path);
    adder->open(saved, path);
}

bool SearchSession::saveSearchAgain()
{
    return currentFile.isEmpty() ? chooseSaveSearch() : saveSearch(currentFile);
}

bool SearchSession::chooseSaveSearch()
{
    if (busy()) {
        return false;
    }
    const QString suggested =
        currentFile.isEmpty() ? suggestIn(tr("search.%1").arg(QLatin1String(SearchFile::Extension))) : currentFile;
    const auto name = dialogs.chooseFileName(
        nullptr, {tr("Save the Search"), SearchFilter, FileRequest::Mode::SaveFile, {}, suggested});
    return name && saveSearch(*name);
}

// Writes the search to a file and returns whether that worked. The refusals come before anything
// is written, and path and modified flag change only after a successful save, so a failure leaves
// the search marked as unsaved.
bool SearchSession::saveSearch(const QString& typed)
{
    if (busy()) {
        return false;
    }
    // A name typed without an extension gets the searches' own.
    QString path = typed;
    // The name "hunt" gets the extension, while "hunt.bak" keeps its own. The name of a folder is
    // left alone.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo(path).isDir()) {
        path += QLatin1Char('.') + QLatin1String(SearchFile::Extension);
    }
    // Saving over a state or the start's report would destroy what the
    // search reads: the files on disk are compared, packed or through a link.
    for (std::size_t k = 0; k < engine.StateCount(); ++k) {
        if (engine.State(k).IsFileAt(path.toStdString())) {
            showError(tr("\"%1\" is the file of state %2 of the search; choose another name for the search")
                          .arg(path)
                          .arg(k + 1));
            return false;
        }
    }
    // The file must exist before the paths are compared: canonicalFilePath is empty for a missing
    // file, and two missing ones would look the same. The canonical form also sees through links
    // and relative paths.
    if (engine.StartOffsets() && !engine.StartReport().empty() && QFileInfo::exists(path) &&
        QFileInfo(path).canonicalFilePath() == QFileInfo(QString::fromStdString(engine.StartReport())).canonicalFilePath()) {
        showError(tr("\"%1\" is the report the search starts from; choose another name for the search").arg(path));
        return false;
    }
    // Replacing an earlier search is not asked about here; any other kind of file is.
    if (QFileInfo::exists(path) && !SearchFile::isSearchFile(path) &&
        !confirm(tr("Replace a File"), tr("\"%1\" is not a search saved by this program. Replace it with the search?").arg(path))) {
        return false;
    }
    SearchFile file;
    if (auto failure = SearchFile::from(engine, file)) {
        showError(tr("Cannot save the search to \"%1\": %2").arg(path, *failure));
        return false;
    }
    // The engine knows the spans but not the names of the regions, so these are added by hand.
    file.regions = chosenRegions;
    if (const auto failure = file.save(path)) {
        showError(*failure);
        return false;
    }
    noteFolder(path);
    setPath(path);
    setModified(false);
    emit statusChanged(tr("Saved the search to %1").arg(path));
    return true;
}

void SearchSession::chooseExport()
{
    if (busy()) {
        return;
    }
    const auto& candidates = engine.Candidates();
    // Null and empty are both refused: with null every offset is open and no list exists yet.
    if (!candidates || candidates->IsEmpty()) {
        showError(tr("There are no candidates to export; narrow the search with a step first"));
        return;
    }
    if (const auto name = dialogs.chooseFileName(
            nullptr, {tr("Export the Candidates"), ReportFilter, FileRequest::Mode::SaveFile, {}, suggestIn(tr("candidates.txt"))})) {
        exportCandidates(*name);
    }
}

void SearchSession::exportCandidates(const QString& path)
{
    if (busy()) {
        return;
    }
    // A file that may not be replaced silently needs a yes. The candidates must not be null here:
    // chooseExport checks that, and a direct caller has to do the same, since the final message
    // counts them.
    if (!marvek::MayReplaceWithoutAsking(path.toStdString()) &&
        !confirm(tr("Replace a File"),
                 tr("\"%1\" is not a report of this program. Replace it with the candidates?").arg(path))) {
        return;
    }
    // The closing function holds the snapshot too, so the count in the message is that of the
    // written candidates.
    const StateSearch::Snapshot snapshot = engine.Snap();
    struct Result {
        std::optional<Message> message;
        bool cancelled = false;
    };
    auto result = std::make_shared<Result>();
    const std::string target = path.toStdString();
    worker->start(
        [snapshot, target, result](marvek::ProgressSink& progress, const std::atomic<bool>* cancel) {
            result->message = marvek::CandidateExport::Write(snapshot, target, progress, cancel, result->cancelled);
        },
        [this, result, path, snapshot] {
            endJob();
            if (result->message) {
                showMessage(*result->message);
                // A mere warning does not stop here: it is shown and the line about the export
                // follows. An error, or a cancelled export with a message, ends without that line.
                if (result->message->IsError() || result->cancelled) {
                    return;
                }
            }
            emit statusChanged(tr("Exported %1 candidates to %2")
                                   .arg(number(static_cast<qint64>(snapshot.Candidates->Count())))
                                   .arg(path));
        });
    beginJob(tr("Exporting the candidates to %1...").arg(path));
}

// ---------------------------------------------------------------- the table

std::optional<QString> SearchSession::copyRows(const std::vector<std::pair<int, int>>& selected)
{
    std::vector<std::pair<int, int>> ranges = selected;
    qint64 rows = 0;
    // Both ends of a range are included, so rows 2 to 4 are three. The count is checked before
    // text is built, which keeps a huge selection from filling the memory first.
    for (const auto& [top, bottom] : ranges) {
        rows += bottom - top + 1;
    }
    if (rows == 0) {
        emit statusChanged(tr("Select the rows to copy first."));
        return std::nullopt;
    }
    if (rows > CopyLimit) {
        showError(tr("%1 rows are selected; the clipboard takes at most %2. Export writes all the candidates to a "
                     "report.")
                      .arg(number(rows))
                      .arg(number(CopyLimit)));
        return std::nullopt;
    }
    // Sorting and `last` together put the rows in table order and copy each once. For the ranges 2
    // to 4 and 3 to 6, the second starts at max(3, 5), so rows 5 and 6 follow.
    std::sort(ranges.begin(), ranges.end());
    QStringList lines;
    lines << model->headerText();
    int last = -1;
    for (const auto& [top, bottom] : ranges) {
        for (int row = std::max(top, last + 1); row <= bottom; ++row) {
            lines << model->rowText(row);
            last = row;
        }
    }
    // The header line is not counted as a row.
    emit statusChanged(tr("Copied %n row(s)", nullptr, static_cast<int>(lines.size() - 1)));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Reads the filter text and asks for the table to be ordered with it. An empty text lifts the
// filter and is valid; false means that the text was no number.
bool SearchSession::filter(const QString& typed)
{
    const QString text = typed.trimmed();
    std::optional<std::int64_t> value;
    bool valid = true;
    if (!text.isEmpty()) {
        value = parseNumber(text);
        if (!value) {
            valid = false;
        }
    }
    // A text that is no number shows every candidate, never the old filter.
    filterValue = value;
    // Kept in a member because the order job sends its own status line at the end, which would
    // otherwise cover the problem with a count.
    filterProblem = valid ? QString()
                          : tr("\"%1\" is not a number: type an offset or a value, in decimal or with 0x in hex; all the "
                               "candidates are shown")
                                .arg(text);
    if (!valid) {
        emit statusChanged(filterProblem);
    }
    // Only the filter of the present order is replaced, so the sort column stays. Without a
    // candidate set the value is just kept, and resetCandidates applies it once there is one.
    if (engine.Candidates() && model->typed()) {
        TypedOrder::Request request = model->typedOrder();
        request.Filter = filterValue;
        requestTypedOrder(request);
    } else if (engine.Candidates()) {
        CandidateOrder::Request request = model->order();
        request.Filter = filterValue;
        requestOrder(request);
    }
    return valid;
}

void SearchSession::sortBy(int column, Qt::SortOrder order)
{
    if (model->typed()) {
        if (const auto request = model->typedRequestFor(column, order, filterValue)) {
            requestTypedOrder(*request);
        } else {
            // A column that offers no order is answered with false, so the table's header can go
            // back to the order really shown.
            emit orderChanged(false);
        }
        return;
    }
    if (const auto request = model->requestFor(column, order, filterValue)) {
        requestOrder(*request);
    } else {
        emit orderChanged(false);
    }
}

// Sorting needs the worker, which has one job at a time. A refusal sends orderChanged(false) as
// well, because the view may already show the order it asked for.
bool SearchSession::mayOrder()
{
    if (!busy()) {
        return true;
    }
    emit orderChanged(false);
    emit statusChanged(tr("Wait for the running job to end, or cancel it, before sorting or filtering."));
    return false;
}

// Whether the result of an order job may be used. After a failure or a cancelled job the model was
// not touched, and the view is told so.
bool SearchSession::orderTaken(const std::optional<marvek::Message>& failure, bool cancelled)
{
    if (failure) {
        emit orderChanged(false);
        showMessage(*failure);
        return false;
    }
    if (cancelled) {
        emit orderChanged(false);
        emit statusChanged(tr("Sorting or filtering was cancelled; the table is as it was."));
        return false;
    }
    return true;
}

void SearchSession::requestOrder(const CandidateOrder::Request& request)
{
    // The same order again needs no job, but the view still gets its answer.
    if (request == model->order()) {
        emit orderChanged(false);
        return;
    }
    if (!mayOrder()) {
        return;
    }
    const StateSearch::Snapshot snapshot = engine.Snap();
    auto outcome = std::make_shared<CandidateOrder::Outcome>();
    worker->start(
        [snapshot, request, outcome](marvek::ProgressSink& progress, const std::atomic<bool>* cancel) {
            *outcome = CandidateOrder::Build(snapshot, request, progress, cancel);
        },
        [this, outcome, request] {
            endJob();
            if (!orderTaken(outcome->Failure, outcome->Cancelled)) {
                return;
            }
            // The request is stored with its rows, so later comparisons are made with what the
            // table really shows.
            model->applyOrder(request, outcome->Rows);
            emit orderChanged(true);
            emit statusChanged(!filterProblem.isEmpty() ? filterProblem
                                                        : tr("%1 of %2 candidates shown")
                                                              .arg(number(static_cast<qint64>(model->shownCount())))
                                                              .arg(number(static_cast<qint64>(model->candidateCount()))));
        });
    beginJob(request.Filter ? tr("Filtering the candidates...") : tr("Sorting the candidates..."));
}

// A typed table has one row for an offset, however many types fit there. An offset that fits three
// types is one row and three candidates, hence the two totals.
QString SearchSession::shownText() const
{
    return tr("%1 of %2 offsets shown (%3 candidates)")
        .arg(number(static_cast<qint64>(model->shownCount())))
        .arg(number(static_cast<qint64>(model->typedRows() ? model->typedRows()->size() : 0)))
        .arg(number(static_cast<qint64>(model->candidateCount())));
}

// The counterpart of requestOrder for a search over several types. `quiet` is for the ranking that
// follows a change by itself: its end puts back the status line from before.
void SearchSession::requestTypedOrder(const TypedOrder::Request& request, bool quiet)
{
    if (request == model->typedOrder()) {
        emit orderChanged(false);
        return;
    }
    if (!mayOrder()) {
        return;
    }
    const StateSearch::Snapshot snapshot = engine.Snap();
    // The job shares the rows with the model, so they stay alive even if the model is reset
    // meanwhile.
    const std::shared_ptr<const TypedRows> rows = model->typedRows();
    const auto workRam = stateLayout ? stateLayout->WorkRamStretches() : std::vector<marvek::OffsetStretch>{};
    auto outcome = std::make_shared<TypedOrder::Outcome>();
    // `before` takes lastStatus while the closing function is being made. That has to be ahead of
    // beginJob, which sends a line of its own and so replaces lastStatus.
    worker->start(
        [snapshot, rows, request, workRam, outcome](marvek::ProgressSink& progress, const std::atomic<bool>* cancel) {
            *outcome = TypedOrder::Build(snapshot, rows, request, workRam, progress, cancel);
        },
        [this, outcome, request, quiet, before = lastStatus, status = QString()]() mutable {
            endJob();
            if (!orderTaken(outcome->Failure, outcome->Cancelled)) {
                return;
            }
            TypedOrder::Request shown = request;
            // With too many candidates to rank, the rows are shown by offset. The order is stored
            // as that, so the header tells the truth and resetCandidates knows to try the ranking
            // again.
            if (outcome->TooManyToRank) {
                shown.SortKey = TypedOrder::Key::Offset;
                shown.Descending = false;
            }
            model->applyTypedOrder(shown, outcome->Rows);
            emit orderChanged(true);
            status = !filterProblem.isEmpty() ? filterProblem : shownText();
            // This is said even for a quiet ranking, since the user would otherwise wonder why the
            // rows are not ranked.
            if (outcome->TooManyToRank) {
                status = tr("%1 candidates are too many to rank: shown by offset until %2 or fewer are left")
                             .arg(number(static_cast<qint64>(model->candidateCount())))
                             .arg(number(static_cast<qint64>(TypedOrder::RankLimit)));
            } else if (quiet) {
                emit statusChanged(before);
                return;
            }
            emit statusChanged(status);
        });
    beginJob(request.Filter ? tr("Filtering the candidates...")
             : request.SortKey == TypedOrder::Key::Ranking ? tr("Ranking the candidates...")
                                                            : tr("Sorting the candidates..."));
}

// ---------------------------------------------------------------- jobs

void SearchSession::beginJob(const QString& what)
{
    emit statusChanged(what);
    emit busyChanged(true);
}

void SearchSession::endJob() { emit busyChanged(false); }

void SearchSession::cancel()
{
    if (busy()) {
        // This is a request. The job ends when it notices it, and its closing function then
        // reports the cancelled outcome.
        worker->cancel();
        emit cancelling();
        emit statusChanged(tr("Cancelling..."));
    }
}

// Asks about unsaved work and closes the session. False means that the window has to stay open.
bool SearchSession::closeSearch()
{
    if (hasUnsavedWork()) {
        const UserDialogs::Answer answer =
            dialogs.ask(nullptr, tr("Unsaved Search"),
                        tr("The states and steps of this search are not saved. Save them before the window closes?"),
                        UserDialogs::Buttons::SaveDiscardCancel);
        // Saving can fail or be given up in the file dialog. Both count as a Cancel here, so the
        // work is not lost.
        if (answer == UserDialogs::Answer::Cancel || (answer == UserDialogs::Answer::Save && !saveSearchAgain())) {
            return false;
        }
    }
    closeWithoutAsking();
    return true;
}

void SearchSession::closeWithoutAsking()
{
    // Read before the worker is abandoned, as it decides whether listeners were told of a job and
    // still need to hear that it is over.
    const bool running = busy();
    // The watch stops first, so no new write can ask for a job while the worker is being ended.
    slot->stop();
    worker->abandon();
    if (running) {
        emit busyChanged(false);
    }
}
