#pragma once

#include <QObject>

class CandidatesPanel;
class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class SearchSession;
class StepsPanel;

// The search window's menus, File, Edit and Search, with their keys: what
// their entries do goes to the session, or to the panel it is about (the
// candidates' rows, the step with a value). The row's own entries are in the
// candidates table's context menu too.
class SearchMenus : public QObject {
    Q_OBJECT
public:
    // Adds the menus to `window`'s menu bar.
    SearchMenus(QMainWindow& window, SearchSession& session, StepsPanel& steps, CandidatesPanel& candidates);

    // The watched file's entry, stop or watch, and the step each new state
    // applies, the `chosen`th of the submenu (-1: none).
    void showWatch(int chosen);
    // What can be done while the session is `idle`; `canStep` while it has
    // two states at least.
    void enable(bool idle, bool canStep);
    // The entries of the selected `candidate` row (-1: none); the reason it
    // can be no cheat, empty when it can.
    QString enableRowEntries(int candidate);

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
    // A search over several types: the row's type at every offset, the
    // row's offset alone.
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

private:
    QAction* typedSeparator = nullptr;
    void buildFileMenu();
    void buildEditMenu();
    void buildSearchMenu();
    void buildWatchStepMenu(QMenu* steps);
    void copyAddress();

    QMainWindow& window;
    SearchSession& session;
    StepsPanel& stepsPanel;
    CandidatesPanel& candidatesPanel;
};
