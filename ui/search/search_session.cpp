#include "search_session.h"

#include "candidate_table_model.h"
#include "member_list.h"
#include "search_file.h"
#include "search_job.h"
#include "user_dialogs.h"

#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <climits>

using marvek::CandidateOrder;
using marvek::Message;
using marvek::StateSearch;
using Test = marvek::MatchRule::Test;

namespace {

const QString SearchFilter = QStringLiteral("Searches (*.marvek-search);;All Files (*)");
const QString ReportFilter = QStringLiteral("Reports (*.txt);;All Files (*)");
const QString StateFilter = QStringLiteral("All Files (*)");
// More rows than this go to a report with Export instead of the clipboard.
constexpr qint64 CopyLimit = 1000000;

QString number(qint64 value) { return QLocale().toString(value); }

// A typed number: decimal, or hex after 0x, with an optional minus.
std::optional<std::int64_t> parseNumber(const QString& typed)
{
    QString text = typed.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty() || text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, base);
    if (!ok || value < 0) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace

SearchSession::SearchSession(UserDialogs& dialogs, QObject* parent)
    : QObject(parent), dialogs(dialogs), model(new CandidateTableModel(this)), worker(new SearchJob(this))
{
    connect(worker, &SearchJob::progressed, this, &SearchSession::progressed);
    connect(model, &CandidateTableModel::sortRequested, this, &SearchSession::sortBy);
    model->reset(engine);
}

SearchSession::~SearchSession()
{
    // The worker reads the states: it must stop before they go.
    worker->abandon();
}

bool SearchSession::busy() const { return worker->busy(); }

// ---------------------------------------------------------------- what it shows

SearchSession::StateRow SearchSession::stateRow(std::size_t index) const
{
    const marvek::SearchState& state = engine.State(index);
    StateRow row;
    row.number = QString::number(index + 1);
    row.name = QString::fromStdString(state.Name());
    row.size = state.Size() >= 0 ? tr("%1 bytes").arg(number(state.Size())) : QString();
    row.readAs = state.ReadAs().empty() ? tr("as is") : QString::fromStdString(state.ReadAs());
    row.path = QString::fromStdString(state.Path());
    row.readable = state.Readable();
    if (!state.Readable()) {
        row.status = QString::fromStdString(state.Problem());
    } else if (state.PathReplaced()) {
        row.status = tr("the file at this path was replaced; this state keeps the one it read");
    } else {
        row.status = tr("ready");
    }
    return row;
}

QStringList SearchSession::history() const
{
    const auto& start = engine.StartOffsets();
    QStringList entries;
    entries << (start ? tr("Start: %n offset(s) of %1", nullptr,
                           static_cast<int>(std::min<std::size_t>(start->size(), INT_MAX)))
                            .arg(QFileInfo(QString::fromStdString(engine.StartReport())).fileName())
                      : tr("Start: every offset"));
    for (std::size_t s = 0; s < engine.Steps().size(); ++s) {
        const auto& step = engine.Steps()[s];
        entries << tr("%1. %2: %3 left")
                       .arg(s + 1)
                       .arg(QString::fromStdString(engine.Describe(s)))
                       .arg(number(static_cast<qint64>(step.Candidates->size())));
    }
    return entries;
}

QStringList SearchSession::stateTitles() const
{
    QStringList titles;
    for (std::size_t k = 0; k < engine.StateCount(); ++k) {
        titles << tr("State %1: %2").arg(k + 1).arg(QString::fromStdString(engine.State(k).Name()));
    }
    return titles;
}

marvek::ByteNeighbourhood SearchSession::bytesAround(int row)
{
    marvek::ByteNeighbourhood bytes;
    bytes.Read(model->offsetAt(row), engine.Type().Width, model->caches());
    return bytes;
}

void SearchSession::announceAll()
{
    emit statesChanged();
    emit settingsChanged();
    emit historyChanged();
    resetCandidates();
}

void SearchSession::resetCandidates()
{
    const CandidateOrder::Request previous = model->order();
    model->reset(engine);
    emit candidatesChanged();
    // The same order and filter for the new candidates, when the columns
    // still exist.
    CandidateOrder::Request again = previous;
    again.Filter = filterValue;
    const bool columnGone = (again.SortKey == CandidateOrder::Key::Value && again.State >= engine.StateCount()) ||
                            (again.SortKey == CandidateOrder::Key::Difference && engine.StateCount() < 2);
    if (columnGone) {
        again = CandidateOrder::Request();
        again.Filter = filterValue;
    }
    const auto candidates = engine.Candidates();
    if (candidates && !candidates->empty() && !(again == CandidateOrder::Request())) {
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
    emit statusChanged(text.section(QLatin1Char('\n'), 0, 0));
    dialogs.message(nullptr, QString::fromStdString(message.Title()), text, icon);
}

void SearchSession::showError(const QString& text) { showMessage(Message::Error(text.toStdString())); }

bool SearchSession::confirm(const QString& title, const QString& text)
{
    return dialogs.ask(nullptr, title, text, UserDialogs::Buttons::YesNo) == UserDialogs::Answer::Yes;
}

bool SearchSession::confirmDiscard(const QString& action)
{
    if (!modified || engine.Steps().empty()) {
        return true;
    }
    return confirm(tr("Unsaved Search"), tr("The steps of this search are not saved. %1 anyway?").arg(action));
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

// ---------------------------------------------------------------- states

void SearchSession::chooseStates()
{
    if (busy()) {
        return;
    }
    const QStringList names =
        dialogs.chooseFileNames(nullptr, {tr("Add States"), StateFilter, FileRequest::Mode::ExistingFiles, {}, {}});
    if (!names.isEmpty()) {
        addStates(names);
    }
}

void SearchSession::addStates(const QStringList& paths)
{
    if (busy()) {
        emit statusChanged(tr("Wait for the running job to end before adding states."));
        return;
    }
    QStringList problems;
    int added = 0;
    // A member chosen for one zip archive serves the next that holds one of
    // that name; otherwise the list of members is shown.
    std::string member;
    for (const QString& path : paths) {
        std::vector<marvek::ArchiveMember> choices;
        std::optional<Message> failure = engine.AddState(path.toStdString(), false, member, &choices);
        if (failure && !member.empty() && choices.empty()) {
            // The archive lacks the member chosen before: ask again.
            failure = engine.AddState(path.toStdString(), false, {}, &choices);
        }
        if (failure && !choices.empty()) {
            const auto chosen = MemberList::choose(
                dialogs, nullptr, tr("\"%1\" is a zip archive with several members. Search which one?").arg(path),
                choices);
            if (!chosen) {
                continue;  // declined: the state is not added, and that is no fault
            }
            member = *chosen;
            failure = engine.AddState(path.toStdString(), false, member);
        }
        if (failure) {
            problems << QString::fromStdString(failure->Text);
        } else {
            ++added;
        }
    }
    if (added > 0) {
        setModified(true);
        announceAll();
        emit statusChanged(tr("%n state(s) added", nullptr, added));
    }
    if (!problems.isEmpty()) {
        showError(problems.join(QLatin1Char('\n')));
    }
}

void SearchSession::removeState(int index)
{
    if (busy() || index < 0 || index >= static_cast<int>(engine.StateCount())) {
        return;
    }
    const auto at = static_cast<std::size_t>(index);
    if (const auto first = engine.FirstStepUsing(at)) {
        const int dropped = static_cast<int>(engine.Steps().size() - *first);
        const QString question = tr("Steps read state %1. Removing it undoes %n step(s), from step %2 on. Remove it?",
                                    nullptr, dropped)
                                     .arg(index + 1)
                                     .arg(*first + 1);
        if (!confirm(tr("Remove a State"), question)) {
            return;
        }
    }
    engine.RemoveState(at);
    // Steps undone before may read the state.
    forgetUndone();
    setModified(true);
    announceAll();
}

bool SearchSession::moveState(int index, int to)
{
    if (busy() || index < 0 || to < 0 || index >= static_cast<int>(engine.StateCount()) ||
        to >= static_cast<int>(engine.StateCount())) {
        return false;
    }
    engine.MoveState(static_cast<std::size_t>(index), static_cast<std::size_t>(to));
    setModified(true);
    announceAll();
    return true;
}

void SearchSession::changeSettings(const Settings& settings)
{
    if (busy()) {
        return;
    }
    std::int64_t start = 0;
    std::int64_t end = StateSearch::NoEnd;
    if (settings.ranged) {
        if (settings.rangeStart.trimmed().isEmpty() || settings.rangeEnd.trimmed().isEmpty()) {
            return;  // until both ends are typed
        }
        const auto first = parseNumber(settings.rangeStart);
        const auto last = parseNumber(settings.rangeEnd);
        if (!first || !last || *first < 0 || *last <= *first) {
            showError(tr("The offset range must be a start and a greater end (not included), in decimal or with 0x "
                         "in hex"));
            emit settingsChanged();
            return;
        }
        start = *first;
        end = *last;
    }
    const marvek::ValueType& now = engine.Type();
    const marvek::ValueType& type = settings.type;
    const bool typeChanged = now.Width != type.Width || now.Signed != type.Signed || now.BigEndian != type.BigEndian;
    const bool alignChanged = engine.Align() != settings.align;
    const bool rangeChanged = engine.RangeFirst() != start || engine.RangeLast() != end;
    if (!typeChanged && !alignChanged && !rangeChanged) {
        return;
    }
    if (!engine.Steps().empty()) {
        const QString question = tr("Changing the value type or the offsets starts the search again: its %n step(s) "
                                    "are dropped. Go on?",
                                    nullptr, static_cast<int>(engine.Steps().size()));
        if (!confirm(tr("Start Again"), question)) {
            emit settingsChanged();
            return;
        }
    }
    if (typeChanged) {
        engine.SetValueType(type);
    }
    if (alignChanged) {
        engine.SetAlign(settings.align);
    }
    if (rangeChanged) {
        engine.SetRange(start, end);
    }
    forgetUndone();
    setModified(true);
    announceAll();
    emit statusChanged(tr("The search starts again with the new value type and offsets."));
}

// ---------------------------------------------------------------- steps

bool SearchSession::applyStep(Test test, const QString& operandText, bool againstFirst)
{
    if (busy()) {
        return true;
    }
    std::int64_t operand = 0;
    if (test == Test::IncreasedBy || test == Test::DecreasedBy || test == Test::Values) {
        const auto typed = parseNumber(operandText);
        if (!typed) {
            showError(test == Test::Values
                          ? tr("Type the value V that the last state holds, in decimal or with 0x in hex")
                          : tr("Type the amount N of the step, in decimal or with 0x in hex"));
            return false;
        }
        operand = *typed;
    }
    const auto request = engine.NextStep(test, operand, againstFirst);
    if (!request) {
        showError(tr("Add a second state first: a step compares the last state with the one before it or with the "
                     "first."));
        return true;
    }
    if (!engine.CheckStates().empty()) {
        emit statesChanged();
    }
    if (auto refusal = engine.CheckStep(*request)) {
        showMessage(*refusal);
        return true;
    }
    runStep(*request, nullptr);
    return true;
}

void SearchSession::chooseStartReport()
{
    if (busy()) {
        return;
    }
    if (const auto name = dialogs.chooseFileName(
            nullptr, {tr("Start From a Report"), ReportFilter, FileRequest::Mode::ExistingFile, {}, {}})) {
        startFromReport(*name);
    }
}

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
    forgetUndone();
    setModified(true);
    announceAll();
    emit statusChanged(tr("The search starts from the %1 offsets of %2")
                           .arg(number(static_cast<qint64>(engine.StartOffsets()->size())))
                           .arg(QFileInfo(path).fileName()));
}

void SearchSession::startFromEveryOffset()
{
    if (busy() || !engine.StartOffsets()) {
        return;
    }
    if (!engine.Steps().empty() &&
        !confirm(tr("Start Again"), tr("Starting from every offset drops the %n step(s) of the search. Go on?",
                                       nullptr, static_cast<int>(engine.Steps().size())))) {
        return;
    }
    engine.StartFromEveryOffset();
    forgetUndone();
    setModified(true);
    announceAll();
}

void SearchSession::undo()
{
    if (!engine.Steps().empty()) {
        undoTo(static_cast<int>(engine.Steps().size()) - 1);
    }
}

void SearchSession::redo()
{
    if (busy() || undone.empty()) {
        return;
    }
    // The step left these candidates from the ones shown now: nothing else
    // changed since it was undone.
    StateSearch::StepOutcome outcome;
    outcome.Request = undone.front().Request;
    outcome.From = engine.Candidates();
    outcome.Candidates = undone.front().Candidates;
    undone.erase(undone.begin());
    if (const auto failure = engine.Commit(std::move(outcome))) {
        forgetUndone();
        showMessage(*failure);
        return;
    }
    setModified(true);
    announceAll();
    emit statusChanged(tr("Forward to step %1: %2 candidates")
                           .arg(engine.Steps().size())
                           .arg(number(static_cast<qint64>(engine.Candidates()->size()))));
}

void SearchSession::chooseUndoStep()
{
    if (busy() || engine.Steps().empty()) {
        return;
    }
    QStringList items = history();
    items.removeLast();
    if (const auto chosen = dialogs.chooseItem(nullptr, tr("Undo to a Step"), tr("Go back to the candidates left by:"),
                                               items, static_cast<int>(items.size()) - 1)) {
        undoTo(*chosen);
    }
}

void SearchSession::undoTo(int steps)
{
    if (busy() || steps < 0 || steps >= static_cast<int>(engine.Steps().size())) {
        return;
    }
    // Redo brings the steps back in their order, then those undone before.
    undone.insert(undone.begin(), engine.Steps().begin() + steps, engine.Steps().end());
    engine.UndoTo(static_cast<std::size_t>(steps));
    setModified(true);
    announceAll();
    const auto candidates = engine.Candidates();
    emit statusChanged(candidates ? tr("Back to step %1: %2 candidates")
                                        .arg(steps)
                                        .arg(number(static_cast<qint64>(candidates->size())))
                                  : tr("Back to the start: every offset is a candidate"));
}

// ---------------------------------------------------------------- files

void SearchSession::chooseOpenSearch()
{
    if (busy() || !confirmDiscard(tr("Open another search"))) {
        return;
    }
    if (const auto name = dialogs.chooseFileName(
            nullptr, {tr("Open a Search"), SearchFilter, FileRequest::Mode::ExistingFile, {}, {}})) {
        openSearch(*name);
    }
}

void SearchSession::openSearch(const QString& path)
{
    if (busy()) {
        return;
    }
    auto saved = std::make_shared<SearchFile>();
    if (const auto failure = SearchFile::load(path, *saved)) {
        showError(*failure);
        return;
    }
    engine = StateSearch();
    engine.SetValueType(saved->type);
    engine.SetAlign(saved->align);
    engine.SetRange(saved->rangeStart, saved->rangeEnd);
    forgetUndone();
    QStringList problems;
    auto ids = std::make_shared<std::vector<std::uint64_t>>();
    for (int k = 0; k < saved->states.size(); ++k) {
        const QString& state = saved->states[k];
        const std::string member = k < saved->members.size() ? saved->members[k].toStdString() : std::string();
        if (auto failure = engine.AddState(state.toStdString(), true, member)) {
            problems << QString::fromStdString(failure->Text);
        }
        ids->push_back(engine.State(engine.StateCount() - 1).Id());
    }
    if (!saved->startReport.isEmpty()) {
        if (auto failure = engine.StartFromReport(saved->startReport.toStdString())) {
            problems << QString::fromStdString(failure->Text);
            if (!saved->steps.empty()) {
                problems << tr("Its steps were not run again: they start from that report.");
            }
            saved->steps.clear();
        }
    }
    setPath(path);
    setModified(false);
    announceAll();
    replaySteps(saved, ids, 0, problems);
}

void SearchSession::replaySteps(std::shared_ptr<SearchFile> saved, std::shared_ptr<std::vector<std::uint64_t>> ids,
                                std::size_t next, QStringList problems)
{
    auto finish = [this, saved, next](QStringList found) {
        if (!found.isEmpty()) {
            if (next < saved->steps.size()) {
                setModified(true);
            }
            showError(tr("The search \"%1\" was opened with faults:\n%2").arg(currentFile, found.join(QLatin1Char('\n'))));
        } else {
            // Run again, the search is the one in the file.
            setModified(false);
            emit statusChanged(tr("Opened %1: %n step(s) run again", nullptr, static_cast<int>(saved->steps.size()))
                                   .arg(QFileInfo(currentFile).fileName()));
        }
    };
    if (next >= saved->steps.size()) {
        finish(problems);
        return;
    }
    const SearchFile::Step& step = saved->steps[next];
    StateSearch::StepRequest request;
    request.State = (*ids)[static_cast<std::size_t>(step.state)];
    request.Base = (*ids)[static_cast<std::size_t>(step.base)];
    request.Test = step.test;
    request.Operand = step.operand;
    const QString dropped = tr("Step %1 and the steps after it were not run again.").arg(next + 1);
    if (auto refusal = engine.CheckStep(request)) {
        problems << QString::fromStdString(refusal->Text) << dropped;
        finish(problems);
        return;
    }
    runStep(request, [this, saved, ids, next, problems, dropped, finish](bool kept, const QString& problem) mutable {
        if (!kept) {
            problems << problem << dropped;
            finish(problems);
            return;
        }
        replaySteps(saved, ids, next + 1, problems);
    });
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
    const QString suggested = currentFile.isEmpty() ? tr("search.marvek-search") : currentFile;
    const auto name = dialogs.chooseFileName(
        nullptr, {tr("Save the Search"), SearchFilter, FileRequest::Mode::SaveFile, {}, suggested});
    return name && saveSearch(*name);
}

bool SearchSession::saveSearch(const QString& path)
{
    if (busy()) {
        return false;
    }
    // Saving over a state or the start's report would destroy what the
    // search reads.
    for (std::size_t k = 0; k < engine.StateCount(); ++k) {
        if (engine.State(k).Content().IsSameFileAs(path.toStdString())) {
            showError(tr("\"%1\" is state %2 of the search; choose another name for the search").arg(path).arg(k + 1));
            return false;
        }
    }
    if (engine.StartOffsets() && !engine.StartReport().empty() &&
        QFileInfo(path).canonicalFilePath() == QFileInfo(QString::fromStdString(engine.StartReport())).canonicalFilePath() &&
        QFileInfo::exists(path)) {
        showError(tr("\"%1\" is the report the search starts from; choose another name for the search").arg(path));
        return false;
    }
    if (const auto failure = SearchFile::from(engine).save(path)) {
        showError(*failure);
        return false;
    }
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
    const auto candidates = engine.Candidates();
    if (!candidates || candidates->empty()) {
        showError(tr("There are no candidates to export; narrow the search with a step first"));
        return;
    }
    if (const auto name = dialogs.chooseFileName(
            nullptr, {tr("Export the Candidates"), ReportFilter, FileRequest::Mode::SaveFile, {}, tr("candidates.txt")})) {
        exportCandidates(*name);
    }
}

void SearchSession::exportCandidates(const QString& path)
{
    if (busy()) {
        return;
    }
    const StateSearch::Snapshot snapshot = engine.Snap();
    struct Result {
        std::optional<Message> message;
        bool cancelled = false;
    };
    auto result = std::make_shared<Result>();
    const std::string target = path.toStdString();
    worker->start(
        [snapshot, target, result](marvek::ProgressSink& progress, const std::atomic<bool>* cancel) {
            result->message = StateSearch::Export(snapshot, target, progress, cancel, result->cancelled);
        },
        [this, result, path, snapshot] {
            endJob();
            if (result->message) {
                showMessage(*result->message);
                if (result->message->IsError() || result->cancelled) {
                    return;
                }
            }
            emit statusChanged(tr("Exported %1 candidates to %2")
                                   .arg(number(static_cast<qint64>(snapshot.Candidates->size())))
                                   .arg(path));
        });
    beginJob(tr("Exporting the candidates to %1...").arg(path));
}

// ---------------------------------------------------------------- the table

std::optional<QString> SearchSession::copyRows(const std::vector<std::pair<int, int>>& selected)
{
    std::vector<std::pair<int, int>> ranges = selected;
    qint64 rows = 0;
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
    emit statusChanged(tr("Copied %n row(s)", nullptr, static_cast<int>(lines.size() - 1)));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void SearchSession::filter(const QString& typed)
{
    const QString text = typed.trimmed();
    std::optional<std::int64_t> value;
    if (!text.isEmpty()) {
        value = parseNumber(text);
        if (!value) {
            emit statusChanged(
                tr("\"%1\" is not a number: type an offset or a value, in decimal or with 0x in hex").arg(text));
            return;
        }
    }
    filterValue = value;
    if (!engine.Candidates()) {
        return;
    }
    CandidateOrder::Request request = model->order();
    request.Filter = filterValue;
    requestOrder(request);
}

void SearchSession::sortBy(int column, Qt::SortOrder order)
{
    if (const auto request = model->requestFor(column, order, filterValue)) {
        requestOrder(*request);
    } else {
        emit orderChanged(false);
    }
}

void SearchSession::requestOrder(const CandidateOrder::Request& request)
{
    if (request == model->order()) {
        emit orderChanged(false);
        return;
    }
    if (busy()) {
        emit orderChanged(false);
        emit statusChanged(tr("Wait for the running job to end, or cancel it, before sorting or filtering."));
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
            if (outcome->Failure) {
                emit orderChanged(false);
                showMessage(*outcome->Failure);
                return;
            }
            if (outcome->Cancelled) {
                emit orderChanged(false);
                emit statusChanged(tr("Sorting or filtering was cancelled; the table is as it was."));
                return;
            }
            model->applyOrder(request, outcome->Rows);
            emit orderChanged(true);
            emit statusChanged(tr("%1 of %2 candidates shown")
                                   .arg(number(static_cast<qint64>(model->shownCount())))
                                   .arg(number(static_cast<qint64>(model->candidateCount()))));
        });
    beginJob(request.Filter ? tr("Filtering the candidates...") : tr("Sorting the candidates..."));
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
        worker->cancel();
        emit cancelling();
        emit statusChanged(tr("Cancelling..."));
    }
}

bool SearchSession::closeSearch()
{
    if (!confirmDiscard(tr("Close the window"))) {
        return false;
    }
    const bool running = busy();
    worker->abandon();
    if (running) {
        emit busyChanged(false);
    }
    return true;
}

QString SearchSession::describe(const StateSearch::StepRequest& request) const
{
    const auto state = engine.IndexOf(request.State);
    const auto base = engine.IndexOf(request.Base);
    return tr("State %1 against state %2: %3")
        .arg(state ? static_cast<qint64>(*state) + 1 : 0)
        .arg(base ? static_cast<qint64>(*base) + 1 : 0)
        .arg(QString::fromStdString(StateSearch::TestText(request.Test, request.Operand)));
}

void SearchSession::runStep(const StateSearch::StepRequest& request, StepDone after)
{
    const StateSearch::Snapshot snapshot = engine.Snap();
    auto outcome = std::make_shared<StateSearch::StepOutcome>();
    const QString what = describe(request);
    worker->start(
        [snapshot, request, outcome](marvek::ProgressSink& progress, const std::atomic<bool>* cancel) {
            *outcome = StateSearch::RunStep(snapshot, request, progress, cancel);
        },
        [this, outcome, after, what] {
            endJob();
            const bool cancelled = outcome->Cancelled;
            const std::optional<Message> warning = outcome->Warning;
            const std::optional<Message> failure = engine.Commit(std::move(*outcome));
            const bool kept = !cancelled && !failure;
            if (kept) {
                forgetUndone();
                setModified(true);
            }
            announceAll();
            QString problem;
            if (cancelled) {
                problem = tr("The step was cancelled; the candidates are as they were.");
                emit statusChanged(problem);
            } else if (failure) {
                problem = QString::fromStdString(failure->Text);
                if (!after) {
                    showMessage(*failure);
                }
            } else {
                emit statusChanged(tr("%1: %2 candidates left")
                                       .arg(what)
                                       .arg(number(static_cast<qint64>(engine.Candidates()->size()))));
                if (warning && !after) {
                    showMessage(*warning);
                }
            }
            if (after) {
                after(kept, problem);
            }
        });
    beginJob(tr("Narrowing: %1...").arg(what));
}
