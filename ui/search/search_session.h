#pragma once

#include "search/byte_neighbourhood.h"
#include "search/candidate_order.h"
#include "search/state_search.h"
#include "text/message.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CandidateTableModel;
class SearchFile;
class SearchJob;
class UserDialogs;

// A whole hunt over many save states, without a window: the states of one
// search, the value type, the steps that narrow the candidates with the
// engine, the history with undo and redo, the saved search it came from and
// whether it changed since. Steps, sorts and exports run one at a time on
// a worker thread (SearchJob) and can be cancelled. The session asks and
// tells the user through UserDialogs, naming no parent window, and says
// what changed with its signals; the search window shows it.
class SearchSession : public QObject {
    Q_OBJECT
public:
    using Test = marvek::MatchRule::Test;

    // The value type, the alignment and, when `ranged`, the ends of the
    // offset range as typed.
    struct Settings {
        marvek::ValueType type;
        int align = 1;
        bool ranged = false;
        QString rangeStart;
        QString rangeEnd;
    };

    // One state as the list of states shows it.
    struct StateRow {
        QString number;
        QString name;
        QString size;    // empty when the size is not known
        QString readAs;
        QString status;  // "ready", or what is wrong with the state
        QString path;
        bool readable = true;
    };

    // `dialogs` must outlive the session.
    explicit SearchSession(UserDialogs& dialogs, QObject* parent = nullptr);
    ~SearchSession() override;

    const marvek::StateSearch& search() const { return engine; }
    // The candidates as a table, sorted and filtered as asked.
    CandidateTableModel* candidateModel() const { return model; }
    SearchJob* job() const { return worker; }
    bool busy() const;
    bool isModified() const { return modified; }
    // The saved search the session came from or was saved to; empty if none.
    const QString& searchPath() const { return currentFile; }
    bool canRedo() const { return !undone.empty(); }

    StateRow stateRow(std::size_t index) const;
    // The start, then one entry a step: "2. State 3 against state 2: ...".
    QStringList history() const;
    // "State 1: name" for every state, over its bytes.
    QStringList stateTitles() const;
    // The bytes around the candidate of a row of the table in every state.
    marvek::ByteNeighbourhood bytesAround(int row);

    // States.
    void chooseStates();
    void addStates(const QStringList& paths);
    void removeState(int index);
    // False when nothing moved.
    bool moveState(int index, int to);
    // The value type and the offsets: each change starts the search again,
    // after a question when it has steps.
    void changeSettings(const Settings& settings);

    // The start and the steps.
    void chooseStartReport();
    void startFromReport(const QString& path);
    void startFromEveryOffset();
    // Narrows the last state against the one before it or the first. The
    // operand is the typed N of "increased by" and "decreased by" or V of
    // "equals"; false when it is not a number (the message is shown).
    bool applyStep(Test test, const QString& operand, bool againstFirst);
    void undo();
    void redo();
    void chooseUndoStep();
    // Goes back to the candidates left by the first `steps` steps.
    void undoTo(int steps);

    // Files.
    void chooseOpenSearch();
    void openSearch(const QString& path);
    bool saveSearchAgain();
    bool chooseSaveSearch();
    bool saveSearch(const QString& path);
    void chooseExport();
    void exportCandidates(const QString& path);

    // The table.
    // The text of the rows from top to bottom of each range (the selection)
    // with the column titles, for the clipboard; nothing when there is
    // nothing to copy (the status says why).
    std::optional<QString> copyRows(const std::vector<std::pair<int, int>>& ranges);
    // Shows the candidates with the typed offset or value; empty shows all.
    void filter(const QString& text);
    // Sorts by a column of the table, as a click on its header asks.
    void sortBy(int column, Qt::SortOrder order);

    void cancel();
    // Asks, when steps are unsaved, whether to close the search anyway; on
    // yes stops the running job. False: the user keeps the search.
    bool closeSearch();

signals:
    void statesChanged();
    void settingsChanged();
    void historyChanged();
    // The candidates are new, shown in offset order until a sort asked for
    // again arrives.
    void candidatesChanged();
    // A sort or filter ended: `applied` when the table shows its rows, else
    // the table is as it was.
    void orderChanged(bool applied);
    void busyChanged(bool busy);
    // The running job was asked to stop.
    void cancelling();
    // 0 when a job begins, then its scan's ticks 1 to 255.
    void progressed(int tick);
    // One line on what happened.
    void statusChanged(const QString& text);
    void modifiedChanged(bool modified);
    void pathChanged(const QString& path);

private:
    using StepDone = std::function<void(bool kept, const QString& problem)>;

    // Tells everything anew: states, settings, history and candidates.
    void announceAll();
    void resetCandidates();
    void setModified(bool value);
    void setPath(const QString& path);
    void showMessage(const marvek::Message& message);
    void showError(const QString& text);
    bool confirm(const QString& title, const QString& text);
    bool confirmDiscard(const QString& action);
    void forgetUndone() { undone.clear(); }

    void beginJob(const QString& what);
    void endJob();
    // Runs a step on the worker. Without `after` it shows its own messages;
    // with it, `after` gets whether the step was kept and the text of what
    // went wrong.
    void runStep(const marvek::StateSearch::StepRequest& request, StepDone after);
    QString describe(const marvek::StateSearch::StepRequest& request) const;
    void requestOrder(const marvek::CandidateOrder::Request& request);
    void replaySteps(std::shared_ptr<SearchFile> saved, std::shared_ptr<std::vector<std::uint64_t>> ids,
                     std::size_t next, QStringList problems);

    UserDialogs& dialogs;
    marvek::StateSearch engine;
    CandidateTableModel* model = nullptr;
    SearchJob* worker = nullptr;
    std::optional<std::int64_t> filterValue;
    QString currentFile;
    bool modified = false;
    // The steps undone since the last change, the next one to redo first.
    std::vector<marvek::StateSearch::Step> undone;
};
