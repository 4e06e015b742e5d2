#pragma once

#include "search/candidate_order.h"
#include "text/message.h"
#include "search_dialogs.h"
#include "search/state_search.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CandidateTableModel;
class NeighbourhoodView;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTableView;
class QTimer;
class QTreeWidget;
class SearchFile;
class SearchJob;

// The window for a whole hunt over many save states: the states of one
// search, the value type, one-click steps that narrow the candidates with
// the engine, the history with undo, the candidates with their values in
// every state, and the bytes around the selected one. Steps, sorts and
// exports run on a worker thread with a progress bar and Cancel; dialogs
// and message boxes go through SearchDialogs.
class SearchWindow : public QMainWindow {
    Q_OBJECT
public:
    // On the real dialogs: the window the main window's Tools menu opens.
    explicit SearchWindow(QWidget* parent = nullptr);
    // On the given dialogs, which must outlive the window.
    explicit SearchWindow(SearchDialogs& dialogs, QWidget* parent = nullptr);
    ~SearchWindow() override;

    const marvek::StateSearch& search() const { return engine; }
    CandidateTableModel* candidateModel() const { return model; }
    SearchJob* job() const { return worker; }
    bool busy() const;
    // The saved search the window shows, if any.
    const QString& searchPath() const { return currentFile; }

    // Controls, by what they do; tests drive them.
    QTreeWidget* stateList = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* upButton = nullptr;
    QPushButton* downButton = nullptr;
    QComboBox* widthBox = nullptr;
    QCheckBox* signedBox = nullptr;
    QCheckBox* bigEndianBox = nullptr;
    QComboBox* alignBox = nullptr;
    QCheckBox* rangeBox = nullptr;
    QLineEdit* rangeStartEdit = nullptr;
    QLineEdit* rangeEndEdit = nullptr;
    QLabel* narrowLabel = nullptr;
    QRadioButton* againstPreviousButton = nullptr;
    QRadioButton* againstFirstButton = nullptr;
    QPushButton* changedButton = nullptr;
    QPushButton* unchangedButton = nullptr;
    QPushButton* increasedButton = nullptr;
    QPushButton* decreasedButton = nullptr;
    QPushButton* increasedByButton = nullptr;
    QPushButton* decreasedByButton = nullptr;
    QPushButton* equalsButton = nullptr;
    QLineEdit* amountEdit = nullptr;
    QLineEdit* valueEdit = nullptr;
    QLabel* startLabel = nullptr;
    QPushButton* startReportButton = nullptr;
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
    QAction* openSearchAction = nullptr;
    QAction* saveSearchAction = nullptr;
    QAction* saveSearchAsAction = nullptr;
    QAction* exportAction = nullptr;
    QAction* closeAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* undoAction = nullptr;
    QAction* undoToAction = nullptr;
    QAction* findAction = nullptr;
    QAction* startReportAction = nullptr;
    QAction* everyOffsetAction = nullptr;
    QAction* cancelAction = nullptr;

public slots:
    // States.
    void chooseStates();
    void addStates(const QStringList& paths);
    void removeSelectedState();
    void moveSelectedState(int by);
    // The start and the steps.
    void chooseStartReport();
    void startFromReport(const QString& path);
    void startFromEveryOffset();
    void narrow(marvek::MatchRule::Test test);
    void undoLastStep();
    void chooseUndoStep();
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
    void copySelectedRows();
    void applyFilter();
    void cancelJob();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    void buildMenus();
    QWidget* buildStatesPanel();
    QWidget* buildSettingsPanel();
    QWidget* buildStepsPanel();
    QWidget* buildHistoryPanel();
    QWidget* buildCandidatesPanel();
    void restoreLayout();
    void saveLayout() const;

    void refreshAll();
    void refreshStates();
    void refreshHistory();
    void refreshCandidates();
    void refreshControls();
    void refreshTitle();
    void showSettings();
    void showNeighbourhood();
    void settingsEdited();

    void showMessage(const marvek::Message& message);
    void showError(const QString& text);
    void setModified(bool modified);
    bool confirmDiscard(const QString& action);

    void beginJob(const QString& what);
    void endJob();
    // Runs a step on the worker. Without `after` it shows its own messages;
    // with it, `after` gets whether the step was kept and the text of what
    // went wrong.
    void runStep(const marvek::StateSearch::StepRequest& request,
                 std::function<void(bool kept, const QString& problem)> after);
    QString describe(const marvek::StateSearch::StepRequest& request) const;
    void syncSortIndicator();
    void requestOrder(const marvek::CandidateOrder::Request& request);
    void replaySteps(std::shared_ptr<SearchFile> saved, std::shared_ptr<std::vector<std::uint64_t>> ids,
                     std::size_t next, QStringList problems);
    std::optional<std::int64_t> parseNumber(const QString& text) const;

    std::unique_ptr<SearchDialogs> ownDialogs;
    SearchDialogs& dialogs;
    marvek::StateSearch engine;
    CandidateTableModel* model = nullptr;
    SearchJob* worker = nullptr;
    QTimer* filterTimer = nullptr;
    std::optional<std::int64_t> filterValue;
    QString currentFile;
    bool updatingControls = false;
};
