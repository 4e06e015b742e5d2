#include "search_window.h"

#include "app_info.h"
#include "candidate_actions.h"
#include "candidate_table_model.h"
#include "candidates_panel.h"
#include "history_panel.h"
#include "neighbourhood_view.h"
#include "scan/progress_sink.h"
#include "scan/step_table.h"
#include "path_field.h"
#include "qt_user_dialogs.h"
#include "search_file.h"
#include "search_job.h"
#include "search_session.h"
#include "states_panel.h"
#include "steps_panel.h"
#include "value_type_panel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QClipboard>

#include <algorithm>

using marvek::StateSearch;
using Test = marvek::MatchRule::Test;

namespace {

// The platform's standard key, or `fallback` where the platform has none.
QKeySequence standardOr(QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    return QKeySequence::keyBindings(key).isEmpty() ? fallback : QKeySequence(key);
}

const char* const SettingsGroup = "SearchWindow";

// A text of the step table, translated in the window's context.
QString Translated(std::string_view text) { return QCoreApplication::translate("SearchWindow", text.data()); }

// An entry of `menu` that runs `slot` of `window`, or a function, on `keys`.
template <typename Slot>
QAction* AddAction(SearchWindow* window, QMenu* menu, const QString& text, const QKeySequence& keys, Slot slot)
{
    QAction* made = menu->addAction(text);
    made->setShortcut(keys);
    QObject::connect(made, &QAction::triggered, window, slot);
    return made;
}

} // namespace

SearchWindow::SearchWindow(QWidget* parent)
    : QMainWindow(parent)
    , ownDialogs(std::make_unique<QtUserDialogs>())
    , dialogs(*ownDialogs, this)
    , searchSession(std::make_unique<SearchSession>(dialogs))
{
    build();
}

SearchWindow::SearchWindow(UserDialogs& given, QWidget* parent)
    : QMainWindow(parent), dialogs(given, this), searchSession(std::make_unique<SearchSession>(dialogs))
{
    build();
}

SearchWindow::~SearchWindow()
{
    // The session goes before the controls that show it; what it and the
    // table's selection say as it goes reaches the window no more.
    table->selectionModel()->disconnect(this);
    searchSession->disconnect(this);
    searchSession.reset();
}

void SearchWindow::centreOver(const QWidget* other)
{
    if (other == nullptr) {
        return;
    }
    QRect frame = frameGeometry();
    frame.moveCenter(other->frameGeometry().center());
    move(frame.topLeft());
}

void SearchWindow::closeWithoutAsking()
{
    closingWithoutAsking = true;
    close();
}

// ---------------------------------------------------------------- layout

void SearchWindow::build()
{
    setAcceptDrops(true);
    statesPanel = new StatesPanel(session(), *this);
    valueTypePanel = new ValueTypePanel(session());
    stepsPanel = new StepsPanel(session());
    historyPanel = new HistoryPanel(session(), *this);
    mainSplitter = new QSplitter(Qt::Horizontal);
    mainSplitter->addWidget(buildLeftColumn());
    mainSplitter->addWidget(buildRightColumn());
    mainSplitter->setStretchFactor(0, 0);
    mainSplitter->setStretchFactor(1, 1);
    setCentralWidget(mainSplitter);
    buildStatusBar();
    namePanelControls();

    buildMenus();
    listen();
    listenToPanels();
    restoreLayout();
    refreshAll();
    // Undo and redo reach the window wherever the focus is, except in a box
    // that holds an edit not yet applied.
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        box->installEventFilter(this);
    }
}

QWidget* SearchWindow::buildLeftColumn()
{
    leftSplitter = new QSplitter(Qt::Vertical);
    leftSplitter->addWidget(statesPanel);
    auto* middle = new QWidget;
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->addWidget(valueTypePanel);
    middleLayout->addWidget(stepsPanel);
    middleLayout->addStretch(1);
    leftSplitter->addWidget(middle);
    leftSplitter->addWidget(historyPanel);
    leftSplitter->setStretchFactor(0, 2);
    leftSplitter->setStretchFactor(1, 0);
    leftSplitter->setStretchFactor(2, 1);
    return leftSplitter;
}

QWidget* SearchWindow::buildRightColumn()
{
    neighbourhood = new NeighbourhoodView;
    auto* bytesArea = new QScrollArea;
    bytesArea->setWidget(neighbourhood);
    bytesArea->setWidgetResizable(true);
    auto* bytesBox = new QGroupBox(tr("Bytes around the selected candidate"));
    auto* bytesLayout = new QVBoxLayout(bytesBox);
    bytesLayout->addWidget(bytesArea);

    candidatesPanel = new CandidatesPanel(session(), *this);
    rightSplitter = new QSplitter(Qt::Vertical);
    rightSplitter->addWidget(candidatesPanel);
    rightSplitter->addWidget(bytesBox);
    rightSplitter->setStretchFactor(0, 3);
    rightSplitter->setStretchFactor(1, 2);
    return rightSplitter;
}

void SearchWindow::buildStatusBar()
{
    statusLabel = new QLabel;
    // A long line wraps rather than being cut.
    statusLabel->setWordWrap(true);
    countLabel = new QLabel;
    countLabel->setTextFormat(Qt::RichText);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    connect(countLabel, &QLabel::linkActivated, this, [this] { session().undo(); });
    progressBar = new QProgressBar;
    progressBar->setRange(0, marvek::ProgressSink::BarTicks);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressBar->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
    cancelButton = new QPushButton(tr("Cancel"));
    cancelButton->hide();
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(countLabel);
    statusBar()->addPermanentWidget(progressBar);
    statusBar()->addPermanentWidget(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, [this] { session().cancel(); });
}

void SearchWindow::namePanelControls()
{
    stateList = statesPanel->stateList;
    addButton = statesPanel->addButton;
    removeButton = statesPanel->removeButton;
    upButton = statesPanel->upButton;
    downButton = statesPanel->downButton;
    watchField = statesPanel->watchField;
    widthBox = valueTypePanel->widthBox;
    kindBox = valueTypePanel->kindBox;
    toleranceEdit = valueTypePanel->toleranceEdit;
    signedBox = valueTypePanel->signedBox;
    bigEndianBox = valueTypePanel->bigEndianBox;
    alignBox = valueTypePanel->alignBox;
    rangeBox = valueTypePanel->rangeBox;
    rangeStartEdit = valueTypePanel->rangeStartEdit;
    rangeEndEdit = valueTypePanel->rangeEndEdit;
    regionLabel = valueTypePanel->regionLabel;
    regionButton = valueTypePanel->regionButton;
    regionMenu = valueTypePanel->regionMenu;
    baseBox = stepsPanel->baseBox;
    stateBox = stepsPanel->stateBox;
    changedButton = stepsPanel->changedButton;
    unchangedButton = stepsPanel->unchangedButton;
    increasedButton = stepsPanel->increasedButton;
    decreasedButton = stepsPanel->decreasedButton;
    notIncreasedButton = stepsPanel->notIncreasedButton;
    notDecreasedButton = stepsPanel->notDecreasedButton;
    stepButtons = stepsPanel->stepButtons;
    valuedBox = stepsPanel->valuedBox;
    beforeEdit = stepsPanel->beforeEdit;
    valueEdit = stepsPanel->valueEdit;
    applyButton = stepsPanel->applyButton;
    watchStepBox = stepsPanel->watchStepBox;
    startLabel = stepsPanel->startLabel;
    startField = stepsPanel->startField;
    everyOffsetButton = stepsPanel->everyOffsetButton;
    historyList = historyPanel->historyList;
    undoToButton = historyPanel->undoToButton;
    filterEdit = candidatesPanel->filterEdit;
    shownLabel = candidatesPanel->shownLabel;
    table = candidatesPanel->table;
    rowMenu = candidatesPanel->rowMenu;
}

void SearchWindow::buildMenus()
{
    buildFileMenu();
    buildEditMenu();
    buildSearchMenu();
}

void SearchWindow::buildFileMenu()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    addStatesAction = AddAction(this, file, tr("&Add States..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                                [this] { session().chooseStates(); });
    watchAction = AddAction(this, file, tr("&Watch a file…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [this] {
        if (session().watching()) {
            session().stopWatching();
        } else {
            session().chooseWatchFile();
        }
    });
    file->addSeparator();
    openSearchAction =
        AddAction(this, file, tr("&Open Search..."), QKeySequence::Open, [this] { session().chooseOpenSearch(); });
    saveSearchAction =
        AddAction(this, file, tr("&Save Search"), QKeySequence::Save, [this] { session().saveSearchAgain(); });
    saveSearchAsAction = AddAction(this, file, tr("Sa&ve Search As..."),
                                   standardOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
                                   [this] { session().chooseSaveSearch(); });
    file->addSeparator();
    exportAction = AddAction(this, file, tr("&Export Candidates..."), QKeySequence(Qt::CTRL | Qt::Key_E),
                             [this] { session().chooseExport(); });
    file->addSeparator();
    closeAction = AddAction(this, file, tr("&Close"), QKeySequence::Close, &QWidget::close);
}

void SearchWindow::buildEditMenu()
{
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    copyAction = AddAction(this, edit, tr("&Copy Rows"), QKeySequence::Copy, [this] { candidatesPanel->copySelectedRows(); });
    copyAddressAction = AddAction(this, edit, tr("Copy &address"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
                                  &SearchWindow::copyAddress);
    writeCopyAction =
        AddAction(this, edit, tr("&Write value into a copy…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                  [this] { session().candidateActions()->chooseWriteCopy(candidatesPanel->currentCandidate()); });
    exportCheatAction =
        AddAction(this, edit, tr("Export c&heat…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                  [this] { session().candidateActions()->chooseCheatExport(candidatesPanel->currentCandidate()); });
    rowMenu->addActions({copyAddressAction, writeCopyAction, exportCheatAction});
    // A greyed entry says why in its tool tip.
    edit->setToolTipsVisible(true);
    rowMenu->setToolTipsVisible(true);
    edit->addSeparator();
    undoAction = AddAction(this, edit, tr("&Undo Step"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { session().undo(); });
    redoAction = AddAction(this, edit, tr("&Redo Step"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                           [this] { session().redo(); });
    undoToAction = AddAction(this, edit, tr("Undo to S&tep..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z),
                             [this] { session().chooseUndoStep(); });
    edit->addSeparator();
    findAction = AddAction(this, edit, tr("&Filter Candidates"), QKeySequence::Find, [this] {
        filterEdit->setFocus(Qt::ShortcutFocusReason);
        filterEdit->selectAll();
    });
}

void SearchWindow::buildSearchMenu()
{
    QMenu* steps = menuBar()->addMenu(tr("&Search"));
    startReportAction = AddAction(this, steps, tr("Start From a &Report..."), QKeySequence(Qt::CTRL | Qt::Key_R),
                                  [this] { session().chooseStartReport(); });
    everyOffsetAction = AddAction(this, steps, tr("Start From E&very Offset"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [this] { session().startFromEveryOffset(); });
    steps->addSeparator();
    for (const marvek::StepRow& entry : marvek::StepRows()) {
        QAction* made = steps->addAction(Translated(entry.MenuText));
        // Qt's keys of digits and letters are their characters.
        made->setShortcut(QKeySequence((entry.AltKey ? Qt::CTRL | Qt::ALT : Qt::CTRL) | static_cast<Qt::Key>(entry.Key)));
        // A key held down runs one step, not one a repeat.
        made->setAutoRepeat(false);
        const Test test = entry.Test;
        if (entry.TakesOperand()) {
            connect(made, &QAction::triggered, this, [this, row = &entry] { stepsPanel->narrowWith(*row); });
        } else {
            connect(made, &QAction::triggered, this, [this, test] { session().applyStep(test); });
        }
        SearchFile::Step named;
        named.test = test;
        named.exact = entry.Exact;
        made->setObjectName(QStringLiteral("narrow-") + SearchFile::testName(named));
    }
    steps->addSeparator();
    buildWatchStepMenu(steps);
    steps->addSeparator();
    cancelAction = AddAction(this, steps, tr("Cance&l"), QKeySequence::Cancel, [this] { session().cancel(); });
}

void SearchWindow::buildWatchStepMenu(QMenu* steps)
{
    QMenu* arrival = steps->addMenu(tr("&Each Watched State"));
    watchStepGroup = new QActionGroup(this);
    const struct {
        std::optional<Test> test;
        QString text;
        Qt::Key key;
    } arrivals[] = {
        {std::nullopt, tr("&Only Added"), Qt::Key_0},        {Test::Differ, tr("Then &Changed"), Qt::Key_1},
        {Test::Unchanged, tr("Then &Unchanged"), Qt::Key_2}, {Test::Increased, tr("Then &Increased"), Qt::Key_3},
        {Test::Decreased, tr("Then &Decreased"), Qt::Key_4},
    };
    for (const auto& entry : arrivals) {
        QAction* made = arrival->addAction(entry.text);
        made->setCheckable(true);
        made->setChecked(!entry.test);
        made->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | entry.key));
        watchStepGroup->addAction(made);
        const std::optional<Test> test = entry.test;
        connect(made, &QAction::triggered, this, [this, test] { session().setWatchStep(test); });
    }
}

void SearchWindow::restoreLayout()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray())) {
        // Taller than 760 only where the left column needs it for six rows
        // of states, within the screen.
        const int column = leftSplitter->widget(0)->sizeHint().height() - stateList->sizeHint().height() +
                           stateRowsHeight() + leftSplitter->widget(1)->sizeHint().height() +
                           leftSplitter->widget(2)->minimumSizeHint().height() + 2 * leftSplitter->handleWidth();
        const int needed = menuBar()->sizeHint().height() + column + statusBar()->sizeHint().height();
        const QScreen* shownOn = screen();
        const int room = shownOn != nullptr ? shownOn->availableGeometry().height() - 40 : needed;
        resize(1180, std::max(760, std::min(needed, room)));
    }
    mainSplitter->restoreState(settings.value(QStringLiteral("mainSplitter")).toByteArray());
    // Without a layout of its own the states list is made to show six rows
    // once the window is shown.
    fitStates = !leftSplitter->restoreState(settings.value(QStringLiteral("leftSplitter")).toByteArray());
    rightSplitter->restoreState(settings.value(QStringLiteral("rightSplitter")).toByteArray());
}

void SearchWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!fitStates) {
        return;
    }
    fitStates = false;
    // Once the panels have their sizes.
    QTimer::singleShot(0, this, &SearchWindow::fitStateRows);
}

int SearchWindow::stateRowsHeight() const
{
    const int row = std::max(stateList->sizeHintForRow(0), QFontMetrics(stateList->font()).height() + 2);
    return stateList->header()->sizeHint().height() + 7 * row + 2 * stateList->frameWidth() +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void SearchWindow::fitStateRows()
{
    // Six rows and the header; the history gives up what the list needs.
    QList<int> sizes = leftSplitter->sizes();
    const int more = std::min(stateRowsHeight() - stateList->height(),
                              sizes[2] - leftSplitter->widget(2)->minimumSizeHint().height());
    if (more > 0) {
        sizes[0] += more;
        sizes[2] -= more;
        leftSplitter->setSizes(sizes);
    }
}

void SearchWindow::saveLayout() const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("mainSplitter"), mainSplitter->saveState());
    settings.setValue(QStringLiteral("leftSplitter"), leftSplitter->saveState());
    settings.setValue(QStringLiteral("rightSplitter"), rightSplitter->saveState());
}

void SearchWindow::listen()
{
    SearchSession* s = searchSession.get();
    connect(s, &SearchSession::statesChanged, this, [this] {
        statesPanel->showStates();
        stepsPanel->showPair();
        refreshControls();
    });
    connect(s, &SearchSession::settingsChanged, this, [this] {
        showSettings();
        valueTypePanel->showRegions();
        refreshControls();
    });
    connect(s, &SearchSession::historyChanged, this, [this] {
        historyPanel->showHistory();
        refreshControls();
    });
    connect(s, &SearchSession::candidatesChanged, this, [this] {
        showCandidates();
        valueTypePanel->showRegions();
        refreshControls();
    });
    connect(s, &SearchSession::pairChanged, stepsPanel, &StepsPanel::showPair);
    connect(s, &SearchSession::watchChanged, this, &SearchWindow::showWatch);
    connect(s, &SearchSession::orderChanged, this, &SearchWindow::showOrder);
    connect(s, &SearchSession::busyChanged, this, &SearchWindow::showJob);
    connect(s, &SearchSession::cancelling, this, &SearchWindow::refreshControls);
    connect(s, &SearchSession::progressed, progressBar, &QProgressBar::setValue);
    connect(s, &SearchSession::statusChanged, statusLabel, &QLabel::setText);
    connect(s, &SearchSession::modifiedChanged, this, &QWidget::setWindowModified);
    connect(s, &SearchSession::pathChanged, this, &SearchWindow::refreshTitle);
}

void SearchWindow::listenToPanels()
{
    connect(stateList, &QTreeWidget::currentItemChanged, this, &SearchWindow::refreshControls);
    connect(historyList, &QListWidget::currentRowChanged, this, &SearchWindow::refreshControls);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &SearchWindow::showNeighbourhood);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &SearchWindow::refreshControls);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SearchWindow::refreshControls);
    connect(stepsPanel, &StepsPanel::said, statusLabel, &QLabel::setText);
}

// ---------------------------------------------------------------- showing the search

void SearchWindow::refreshAll()
{
    statesPanel->showStates();
    showSettings();
    historyPanel->showHistory();
    showCandidates();
    stepsPanel->showPair();
    showWatch();
    valueTypePanel->showRegions();
    refreshControls();
    refreshTitle();
}

void SearchWindow::showSettings()
{
    valueTypePanel->showSettings();
    stepsPanel->showStart();
}

void SearchWindow::showCandidates()
{
    candidatesPanel->showCandidates();
    showCount();
    neighbourhood->clear();
}

void SearchWindow::showCount()
{
    if (session().noCandidateLeft()) {
        countLabel->setText(tr("no candidate left — step undone? [<a href=\"undo\">Undo</a>]"));
    } else {
        countLabel->setText(session().countText().toHtmlEscaped());
    }
}

void SearchWindow::showOrder(bool applied)
{
    candidatesPanel->showOrder(applied);
    if (applied) {
        neighbourhood->clear();
    }
}

void SearchWindow::showWatch()
{
    const bool watching = session().watching();
    statesPanel->showWatch();
    watchAction->setText(watching ? tr("Stop &Watching %1").arg(QFileInfo(session().watchedPath()).fileName())
                                  : tr("&Watch a file…"));
    if (const int chosen = stepsPanel->showWatchStep(session().watchStep()); chosen >= 0) {
        watchStepGroup->actions().at(chosen)->setChecked(true);
    }
}

void SearchWindow::refreshControls()
{
    const StateSearch& search = session().search();
    const bool idle = !session().busy();
    const bool canStep = idle && search.StateCount() >= 2;
    statesPanel->enable(idle, search.StateCount());
    valueTypePanel->enable(idle);
    stepsPanel->enable(idle, canStep);
    historyPanel->enable(idle);
    refreshActions(idle, canStep);
    const CandidateActions* actions = session().candidateActions();
    const int candidate = candidatesPanel->currentCandidate();
    copyAddressAction->setEnabled(actions->canCopyAddress(candidate));
    writeCopyAction->setEnabled(actions->canWriteCopy(candidate));
    const QString noCheat = actions->whyNoCheat(candidate);
    exportCheatAction->setEnabled(noCheat.isEmpty());
    exportCheatAction->setToolTip(noCheat.isEmpty() ? tr("Export a cheat file that keeps the value") : noCheat);
    exportCheatAction->setStatusTip(noCheat);
    // The reason appears once a row is chosen that cannot be a cheat.
    if (candidate != shownCheatRow && candidate >= 0 && !noCheat.isEmpty() && !session().busy()) {
        statusLabel->setText(tr("Export cheat… is off: %1").arg(noCheat));
    }
    shownCheatRow = candidate;
    cancelButton->setEnabled(!idle && !session().job()->cancelRequested());
}

void SearchWindow::refreshActions(bool idle, bool canStep)
{
    const StateSearch& search = session().search();
    addStatesAction->setEnabled(idle);
    watchAction->setEnabled(idle || session().watching());
    for (QAction* made : menuBar()->findChildren<QAction*>()) {
        if (made->objectName().startsWith(QLatin1String("narrow-"))) {
            made->setEnabled(canStep);
        }
    }
    startReportAction->setEnabled(idle);
    everyOffsetAction->setEnabled(idle && search.StartOffsets() != nullptr);
    const bool steps = !search.Steps().empty();
    undoAction->setEnabled(idle && steps);
    redoAction->setEnabled(idle && session().canRedo());
    undoToAction->setEnabled(idle && steps);
    openSearchAction->setEnabled(idle);
    saveSearchAction->setEnabled(idle);
    saveSearchAsAction->setEnabled(idle);
    const auto& candidates = search.Candidates();
    exportAction->setEnabled(idle && candidates && !candidates->IsEmpty());
    cancelAction->setEnabled(!idle);
}

void SearchWindow::refreshTitle()
{
    const QString& path = session().searchPath();
    const QString name = path.isEmpty() ? tr("Search several states") : QFileInfo(path).fileName();
    setWindowTitle(tr("%1[*] - %2").arg(name, QString::fromUtf8(AppInfo::Name)));
}

void SearchWindow::showJob(bool running)
{
    // The bar is empty whenever no job runs.
    progressBar->setValue(0);
    cancelButton->setVisible(running);
    refreshControls();
}

void SearchWindow::showNeighbourhood()
{
    const QModelIndex current = table->currentIndex();
    if (!current.isValid() || current.row() >= session().candidateModel()->rowCount()) {
        neighbourhood->clear();
        return;
    }
    neighbourhood->setBytes(session().bytesAround(current.row()), session().stateTitles());
}

// ---------------------------------------------------------------- the controls' doings

void SearchWindow::copyAddress()
{
    if (const auto text = session().candidateActions()->copyAddress(candidatesPanel->currentCandidate())) {
        QGuiApplication::clipboard()->setText(*text);
    }
}

// ---------------------------------------------------------------- window events

bool SearchWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undoKey = key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
                             key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z);
        // A box keeps its own undo only while it holds an edit not applied.
        if (box != nullptr && undoKey && !(box->isModified() && !box->isReadOnly())) {
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void SearchWindow::closeEvent(QCloseEvent* event)
{
    if (closingWithoutAsking) {
        session().closeWithoutAsking();
    } else if (!session().closeSearch()) {
        event->ignore();
        return;
    }
    saveLayout();
    event->accept();
}

void SearchWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    const bool files = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
    if (files && !session().busy()) {
        event->acceptProposedAction();
    }
}

void SearchWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        session().addStates(paths);
    }
}
