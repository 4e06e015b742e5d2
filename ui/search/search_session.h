#pragma once

#include "layout/memory_layout.h"
#include "search/byte_neighbourhood.h"
#include "search/candidate_order.h"
#include "search/snapshot_store.h"
#include "search/state_loader.h"
#include "search/state_search.h"
#include "text/message.h"
#include "typed_order.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CandidateActions;
class CandidateTableModel;
class SearchFile;
class SearchJob;
class SlotWatch;
class StateAdder;
class UserDialogs;

// A whole hunt over many save states, without a window: the states of one
// search, each kept as the search read it (so a quick-save slot may be
// written again and added again), the value type, the steps that narrow the
// candidates, each between two named states, the history with undo and
// redo, the slot it watches, the saved search it came from and whether it
// changed since. Reading states, steps, replays, sorts and exports run one
// at a time on a worker thread (SearchJob) and can be cancelled; states
// added, the watched slot's writes and a saved search's states are taken in
// by its StateAdder. The session asks and tells the user through
// UserDialogs, naming no parent window, and says what changed with its
// signals; the search window shows it. It needs Qt Core alone: no widget,
// no font.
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
        QString tolerance;  // floats: values this close count as equal; empty for 0
        // A hunt over several types at once, in the order of
        // ValueType::Every(); empty: the one type.
        std::vector<marvek::ValueType> lanes;
        // Each type aligned to its width (2, 4 and 8 bytes; 1 and 3 to any
        // offset) instead of to `align`.
        bool naturalAlign = false;
    };

    // One state as the list of states shows it.
    struct StateRow {
        QString number;
        QString name;
        QString size;
        QString readAs;
        QString status;  // "ready", "held once with state 2", ...
        QString path;
        bool sizeDiffers = false;
        // What the row warns of ("its size differs from state 1: ..."); empty: nothing.
        QString warning;
    };

    // `dialogs` must outlive the session. Without a store the session makes
    // its own, with a share of the available memory.
    explicit SearchSession(UserDialogs& dialogs, QObject* parent = nullptr);
    SearchSession(UserDialogs& dialogs, std::shared_ptr<marvek::SnapshotStore> store, QObject* parent = nullptr);
    ~SearchSession() override;

    const marvek::StateSearch& search() const { return engine; }
    marvek::SnapshotStore& store() const { return *snapshots; }
    // The candidates as a table, sorted and filtered as asked.
    CandidateTableModel* candidateModel() const { return model; }
    // What can be done with one candidate: copy its address, write a value
    // into a copy of a state, export a cheat.
    CandidateActions* candidateActions() const { return actions; }
    // The memory layout of the first state, when it is known: the table's
    // addresses, the regions the search may be limited to and the cheats.
    const std::optional<marvek::MemoryLayout>& layout() const { return stateLayout; }
    // The regions the search is limited to, as the layout spells them;
    // empty: every offset.
    const QStringList& regions() const { return chosenRegions; }
    SearchJob* job() const { return worker; }
    bool busy() const;
    bool isModified() const { return modified; }
    // States or steps that no saved search holds.
    bool hasUnsavedWork() const { return modified && engine.StateCount() > 0; }
    // The saved search the session came from or was saved to; empty if none.
    const QString& searchPath() const { return currentFile; }
    bool canRedo() const { return !engine.Undone().empty(); }
    // The folder of the last state chosen, where the file dialogs open.
    const QString& lastFolder() const { return folder; }

    StateRow stateRow(std::size_t index) const;
    // The start, then one entry a step: "2. state 3 → state 4: decreased — 1,204 candidates".
    QStringList history() const;
    // The undone steps in the order redo brings them back.
    QStringList undoneHistory() const;
    // "1,204 candidates", "1 candidate", "every offset is a candidate" (or
    // before the first step within regions "8,192 candidates in IWRAM"), or
    // for none "no candidate left — step undone? [Undo]".
    QString countText() const;
    bool noCandidateLeft() const;
    // How many offsets the first step starts from within the regions
    // chosen, the range and the alignment, over the bytes every state holds.
    std::int64_t offsetsChosen() const;
    // "State 1: name" for every state, over its bytes.
    QStringList stateTitles() const;
    // The bytes around the candidate of a row of the table in every state.
    marvek::ByteNeighbourhood bytesAround(int row);
    // "1,204", in the user's way of writing numbers.
    static QString number(qint64 value);

    // The states the next step compares, places in the list: the pair the
    // user chose, else the search's next pair.
    std::optional<std::pair<std::size_t, std::size_t>> stepPair() const;
    // Chooses the pair of the next step; it holds until a step or a change
    // of the states. False when it is not two states of the search.
    bool choosePair(std::size_t base, std::size_t state);

    // States.
    void chooseStates();
    // Reads the states on the worker and adds them at the end, in order.
    void addStates(const QStringList& paths);
    void removeState(int index);
    // False when nothing moved.
    bool moveState(int index, int to);
    // The value type and the offsets: a change runs the steps again with
    // them on the worker; on cancel, everything stays as it was.
    void changeSettings(const Settings& settings);
    // Asks which of the 29 types to hunt, `ticked` ticked to begin with;
    // nothing when the user cancelled or ticked none.
    std::optional<std::vector<marvek::ValueType>> chooseTypes(const std::vector<marvek::ValueType>& ticked);
    // A search over several types: the types of a row's candidates, in the
    // order to try them. Asks which one when there are several (the
    // narrowest first); nothing when the user cancelled.
    std::optional<marvek::ValueType> chooseRowType(int row, const QString& title, const QString& question);
    // The type of a row of a search over several types at every offset: the
    // search goes on over that one type (its steps run again, and the other
    // types' candidates drop out). Asks which when the row has several.
    void keepOnlyType(int row);
    // A row's offset alone, with its types: the range of offsets becomes
    // that one offset and the steps run again.
    void keepOnlyCandidate(int row);
    // Limits the search to the layout's regions named (all or none: every
    // offset), running the steps again within them as a settings change
    // does; on cancel, everything stays as it was.
    void chooseRegions(const QStringList& names);

    // The watched slot.
    void chooseWatchFile();
    // Adds the file now and again each time it is written anew.
    void watchFile(const QString& path);
    void stopWatching();
    bool watching() const;
    QString watchedPath() const;
    // The step each new state of the slot applies against the one before,
    // or none.
    void setWatchStep(std::optional<Test> test);
    std::optional<Test> watchStep() const { return stepOnArrival; }
    // Looks at the watched file now (the watch does it by itself on a timer).
    void pollWatch();

    // The start and the steps.
    void chooseStartReport();
    void startFromReport(const QString& path);
    void startFromEveryOffset();
    // Narrows the pair of stepPair(). `operand` is the typed N of "by N", V
    // of "equals V" and the zero tests, V2 of "was V1, now V2", whose V1 is
    // `before`; false when a number needed is not one (the message is
    // shown).
    bool applyStep(Test test, const QString& operand = QString(), const QString& before = QString(),
                   bool exact = false);
    void undo();
    void redo();
    void chooseUndoStep();
    // Goes back to the candidates left by the first `steps` steps; the later
    // ones stay for redo.
    void undoTo(int steps);
    // Brings back undone steps until `steps` steps are done.
    void redoTo(int steps);

    // Files.
    void chooseOpenSearch();
    void openSearch(const QString& path);
    bool saveSearchAgain();
    bool chooseSaveSearch();
    bool saveSearch(const QString& path);
    void chooseExport();
    void exportCandidates(const QString& path);

    // The table.
    std::optional<QString> copyRows(const std::vector<std::pair<int, int>>& ranges);
    // Shows the candidates with the typed offset or value; empty shows all.
    // False when the text is no number: the filter is then off and the
    // status says why.
    bool filter(const QString& text);
    void sortBy(int column, Qt::SortOrder order);

    void cancel();
    // Asks, when the search holds unsaved work, whether to save it first
    // (Save, Discard, Cancel); on Save or Discard stops the running job.
    // False: the user keeps the search.
    bool closeSearch();
    // The same without the question: the main window asked it already.
    void closeWithoutAsking();

signals:
    void statesChanged();
    void settingsChanged();
    void historyChanged();
    // The candidates are new, shown in offset order until a sort asked for
    // again arrives.
    void candidatesChanged();
    void orderChanged(bool applied);
    void busyChanged(bool busy);
    void cancelling();
    // 0 when a job begins, then its ticks 1 to 255.
    void progressed(int tick);
    void statusChanged(const QString& text);
    void modifiedChanged(bool modified);
    void pathChanged(const QString& path);
    void watchChanged();
    void pairChanged();

private:
    // Takes the states in: it changes the search and the choices that go
    // with it, and speaks through the functions below.
    friend class StateAdder;
    using StepDone = std::function<void(bool kept)>;

    // The stretches of offsets of the regions chosen, as the steps take them.
    static std::vector<marvek::SearchSettings::Span> spansOf(const marvek::RegionSelection& selection);
    void announceAll();
    // "states 7 and 8 differ in size: the first 397,312 bytes were compared"
    QString pairSizeNote(const marvek::StepRequest& request) const;
    void refreshLayout();
    void findLayout();
    // A search begun on states of a console that stores its values high
    // byte first reads them so, as marvek-scan does, and one begun on states
    // of another console low byte first, unless Big-endian was set by hand;
    // the status line's sentence that says so, or empty.
    QString takeLayoutByteOrder();
    void resetCandidates();
    void setModified(bool value);
    void setPath(const QString& path);
    void showMessage(const marvek::Message& message);
    void showError(const QString& text);
    bool confirm(const QString& title, const QString& text);
    bool confirmDiscard(const QString& action);
    void noteFolder(const QString& path);
    QString suggestIn(const QString& name) const;

    void beginJob(const QString& what);
    void endJob();
    void runStep(const marvek::StepRequest& request, StepDone after);
    // Runs `requests` over `snapshot` on the worker; `adopt` makes the
    // change (settings, states) that the replay was for, then the result is
    // taken; on cancel or failure nothing changes.
    void replay(marvek::StateSearch::Snapshot snapshot, std::vector<marvek::StepRequest> requests, QString what,
                std::function<void()> adopt);
    void requestOrder(const marvek::CandidateOrder::Request& request);
    // `quiet`: the status line keeps what it says (the step's count) unless
    // the rows are too many to rank.
    void requestTypedOrder(const TypedOrder::Request& request, bool quiet = false);
    // False, with the reason said, while a job runs.
    bool mayOrder();
    // Whether a finished order's outcome is to be shown: a failure or a
    // cancel is said instead.
    bool orderTaken(const std::optional<marvek::Message>& failure, bool cancelled);
    // Takes the settings: at once without steps, else by running the steps
    // again; `done` and `running` are the status line's words for each.
    void applySettings(const marvek::SearchSettings& wanted, const QString& done, const QString& running);
    // The candidates of a start of `from` numbered as a search of `to`
    // numbers them: the pairs of types both have, an offset of one type
    // as every type there.
    static marvek::CandidateSet::Shared relaned(const marvek::CandidateSet::Shared& start,
                                                const marvek::SearchSettings& from, const marvek::SearchSettings& to);
    // "1,204 candidates", or for a search over several types
    // "1,204 candidates at 380 offsets".
    QString shownText() const;
    void watchedWritten(const QString& path);

    UserDialogs& dialogs;
    std::shared_ptr<marvek::SnapshotStore> snapshots;
    marvek::StateSearch engine;
    CandidateTableModel* model = nullptr;
    CandidateActions* actions = nullptr;
    SearchJob* worker = nullptr;
    SlotWatch* slot = nullptr;
    std::unique_ptr<StateAdder> adder;
    std::optional<marvek::MemoryLayout> stateLayout;
    // The bytes the layout was found in: it is looked for again only when
    // another state comes first.
    std::shared_ptr<const marvek::StateSnapshot> layoutOf;
    QStringList chosenRegions;
    std::optional<std::int64_t> filterValue;
    QString filterProblem;  // why the typed filter is off, while it is
    std::optional<std::pair<std::size_t, std::size_t>> chosenPair;
    std::optional<Test> stepOnArrival;
    // Big-endian was set by hand: the states' layout no longer decides it.
    bool byteOrderChosen = false;
    QString currentFile;
    QString folder;
    bool modified = false;
    // A message of a step is open: a key repeated meanwhile runs no step.
    bool inStepMessage = false;
    // What the status line says now.
    QString lastStatus;
};
