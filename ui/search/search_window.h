#pragma once

#include "scan/match_rule.h"
#include "window_dialogs.h"

#include <QMainWindow>

#include <memory>
#include <utility>
#include <vector>

class NeighbourhoodView;
class PathField;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;
class QTimer;
class QTreeWidget;
class SearchSession;

// The window for a whole hunt over many save states: the states of one
// search, the value type, steps between two named states that narrow the
// candidates, a watched quick-save slot, the history with undo and redo,
// the candidates with their values in every state, and the bytes around the
// selected one. The search itself is a SearchSession: the window lays out
// its controls, passes clicks and keys on to it and shows what its signals
// say. Dialogs and message boxes go through UserDialogs, opened over this
// window.
class SearchWindow : public QMainWindow {
    Q_OBJECT
public:
    // On the real dialogs.
    explicit SearchWindow(QWidget* parent = nullptr);
    // On the given dialogs, which must outlive the window.
    explicit SearchWindow(UserDialogs& dialogs, QWidget* parent = nullptr);
    ~SearchWindow() override;

    SearchSession& session() const { return *searchSession; }
    // Places the window centred over `other`, keeping its size.
    void centreOver(const QWidget* other);
    // Closes without asking (the main window asked already).
    void closeWithoutAsking();

    // Controls, by what they do; tests drive them.
    QTreeWidget* stateList = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    QComboBox* widthBox = nullptr;
    QComboBox* kindBox = nullptr;
    QLineEdit* toleranceEdit = nullptr;
    QCheckBox* signedBox = nullptr;
    QCheckBox* bigEndianBox = nullptr;
    QComboBox* alignBox = nullptr;
    QCheckBox* rangeBox = nullptr;
    QLineEdit* rangeStartEdit = nullptr;
    QLineEdit* rangeEndEdit = nullptr;
    QLabel* regionLabel = nullptr;
    QPushButton* regionButton = nullptr;  // the layout's regions, in its menu
    QComboBox* baseBox = nullptr;   // the earlier state of the step
    QComboBox* stateBox = nullptr;  // the state it narrows
    QPushButton* changedButton = nullptr;
    QPushButton* unchangedButton = nullptr;
    QPushButton* increasedButton = nullptr;
    QPushButton* decreasedButton = nullptr;
    QPushButton* notIncreasedButton = nullptr;
    QPushButton* notDecreasedButton = nullptr;
    // The buttons of the steps that have one, with their tests.
    std::vector<std::pair<marvek::MatchRule::Test, QPushButton*>> stepButtons;
    QComboBox* valuedBox = nullptr;  // the step with a value
    QLineEdit* beforeEdit = nullptr;  // V1 of "was V1, now V2"
    QLineEdit* valueEdit = nullptr;   // N, V or V2
    QPushButton* applyButton = nullptr;
    PathField* watchField = nullptr;
    QComboBox* watchStepBox = nullptr;
    QLabel* startLabel = nullptr;
    PathField* startField = nullptr;
    QPushButton* everyOffsetButton = nullptr;
    QListWidget* historyList = nullptr;
    QPushButton* undoToButton = nullptr;
    QLineEdit* filterEdit = nullptr;
    QLabel* shownLabel = nullptr;
    QTableView* table = nullptr;
    NeighbourhoodView* neighbourhood = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* countLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QPushButton* cancelButton = nullptr;
    QSplitter* mainSplitter = nullptr;
    QSplitter* leftSplitter = nullptr;
    QSplitter* rightSplitter = nullptr;

    QAction* addStatesAction = nullptr;
    QAction* watchAction = nullptr;
    QAction* openSearchAction = nullptr;
    QAction* saveSearchAction = nullptr;
    QAction* saveSearchAsAction = nullptr;
    QAction* exportAction = nullptr;
    QAction* closeAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* copyAddressAction = nullptr;
    QAction* writeCopyAction = nullptr;
    QAction* exportCheatAction = nullptr;
    QAction* undoAction = nullptr;
    QAction* redoAction = nullptr;
    QAction* undoToAction = nullptr;
    QAction* findAction = nullptr;
    QAction* startReportAction = nullptr;
    QAction* everyOffsetAction = nullptr;
    QAction* cancelAction = nullptr;
    QActionGroup* watchStepGroup = nullptr;
    QMenu* regionMenu = nullptr;
    QMenu* rowMenu = nullptr;  // the table's context menu

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void buildMenus();
    QWidget* buildStatesPanel();
    QWidget* buildSettingsPanel();
    QWidget* buildStepsPanel();
    QWidget* buildHistoryPanel();
    QWidget* buildCandidatesPanel();
    void listen();
    void restoreLayout();
    void saveLayout() const;
    // The height of the states list with six rows.
    int stateRowsHeight() const;
    // The states list shows six rows, the history below it giving up room.
    void fitStateRows();

    // What the session holds, shown.
    void refreshAll();
    void refreshStates();
    void showSettings();
    void refreshHistory();
    void showCandidates();
    void showCount();
    void showOrder(bool applied);
    void showPair();
    void showWatch();
    void showRegions();
    // The regions ticked in the menu, as the layout spells them.
    QStringList tickedRegions() const;
    void regionMenuClosed();
    // Space ticks the entry under the cursor, Return closes the menu with
    // what is ticked, Escape closes it without; true when it was one of them.
    bool regionMenuKey(QKeyEvent* key);
    void refreshControls();
    void refreshTitle();
    void showJob(bool running);
    void showNeighbourhood();
    void syncSortIndicator();

    // The controls' doings, passed on to the session.
    void settingsEdited();
    void pairEdited();
    void narrow(marvek::MatchRule::Test test);
    QPushButton* stepButton(marvek::MatchRule::Test test) const;
    void narrowWithValue();
    void valuedChanged();
    void removeSelectedState();
    void moveSelectedState(int by);
    void copySelectedRows();
    void copyAddress();
    int currentCandidate() const;
    void applyFilter();
    void historyActivated(int row);

    std::unique_ptr<UserDialogs> ownDialogs;
    WindowDialogs dialogs;
    std::unique_ptr<SearchSession> searchSession;
    QTimer* filterTimer = nullptr;
    bool updatingControls = false;
    bool closingWithoutAsking = false;
    // The row whose cheat reason the status line last said.
    int shownCheatRow = -1;
    // Escape closed the regions' menu: what was ticked in it goes.
    bool regionChoiceDropped = false;
    // No saved layout: the first show gives the states list its rows.
    bool fitStates = false;
};
