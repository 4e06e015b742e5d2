#pragma once

#include "scan/match_rule.h"
#include "window_dialogs.h"

#include <QMainWindow>

#include <memory>
#include <utility>
#include <vector>

class CandidatesPanel;
class HistoryPanel;
class NeighbourhoodView;
class PathField;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTableView;
class QTreeWidget;
class SearchMenus;
class SearchSession;
class StatesPanel;
class StepsPanel;
class ValueTypePanel;

// The window for a whole hunt over many save states: the states of one
// search, the value type, steps between two named states that narrow the
// candidates, a watched quick-save slot, the history with undo and redo,
// the candidates with their values in every state, and the bytes around the
// selected one. The search itself is a SearchSession. Each group of
// controls is a panel of its own that passes its clicks on to the session
// (StatesPanel, ValueTypePanel, StepsPanel, HistoryPanel, CandidatesPanel);
// the window lays them out with the bytes view and the status bar, has
// its menus made (SearchMenus), and shows what the session's signals say
// in each. Dialogs
// and message boxes go through UserDialogs, opened over this window.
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

    // Controls, by what they do (most of them the panels', named here too);
    // tests drive them.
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
    QAction* keepTypeAction = nullptr;
    QAction* keepCandidateAction = nullptr;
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
    QWidget* buildLeftColumn();
    QWidget* buildRightColumn();
    void buildStatusBar();
    // The panels' controls and the menus' entries, under the names the
    // tests drive them by.
    void namePanelControls();
    void nameMenuEntries();
    void listen();
    void listenToPanels();
    void restoreLayout();
    void saveLayout() const;
    // The height of the states list with six rows.
    int stateRowsHeight() const;
    // The states list shows six rows, the history below it giving up room.
    void fitStateRows();

    // What the session holds, shown.
    void refreshAll();
    void showSettings();
    void showCandidates();
    void showCount();
    void showOrder(bool applied);
    void showWatch();
    void refreshControls();
    void refreshTitle();
    void showJob(bool running);
    void showNeighbourhood();

    StatesPanel* statesPanel = nullptr;
    ValueTypePanel* valueTypePanel = nullptr;
    StepsPanel* stepsPanel = nullptr;
    HistoryPanel* historyPanel = nullptr;
    CandidatesPanel* candidatesPanel = nullptr;
    SearchMenus* menus = nullptr;
    std::unique_ptr<UserDialogs> ownDialogs;
    WindowDialogs dialogs;
    std::unique_ptr<SearchSession> searchSession;
    bool closingWithoutAsking = false;
    // The row whose cheat reason the status line last said.
    int shownCheatRow = -1;
    // No saved layout: the first show gives the states list its rows.
    bool fitStates = false;
};
