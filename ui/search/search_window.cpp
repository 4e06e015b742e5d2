/*
 * Lays out one window over a SearchSession, which does the searching while this code only shows
 * its state and passes the user's requests on. Building makes the panels first, then the menus
 * that refer to them, then the connections, and fills everything in once by hand. After that,
 * control runs in a loop: a panel, menu, drop or link calls the session, the session emits a
 * signal, and the slots here redraw the parts concerned and end mostly in refreshControls, which
 * decides what is enabled. Closing asks the session first and stores the layout only when the
 * window really goes.
 */
#include "search_window.h"

#include "app_info.h"
#include "candidate_table_model.h"
#include "candidates_panel.h"
#include "history_panel.h"
#include "neighbourhood_view.h"
#include "scan/progress_sink.h"
#include "qt_user_dialogs.h"
#include "search_job.h"
#include "search_menus.h"
#include "search_session.h"
#include "states_panel.h"
#include "steps_panel.h"
#include "value_type_panel.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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

#include <algorithm>

using marvek::StateSearch;

namespace {

// restoreLayout and saveLayout both open this group, so a changed name makes the window start
// without its stored layout.
const char* const SettingsGroup = "SearchWindow";

} // namespace

// Makes its own dialogs and wraps them so that they know this window. Members are initialised in
// the order the class declares them, so `ownDialogs` has to be declared before `dialogs`, and
// `dialogs` before the session that takes it by reference.
SearchWindow::SearchWindow(QWidget* parent)
    : QMainWindow(parent)
    , ownDialogs(std::make_unique<QtUserDialogs>())
    , dialogs(*ownDialogs, this)
    , searchSession(std::make_unique<SearchSession>(dialogs))
{
    build();
}

// Uses the caller's dialogs instead of making any, so `ownDialogs` stays empty here. The session
// still gets the wrapped `dialogs`, which must outlive it.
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
    // From here the session is gone while the panels and menus, as children, are deleted later by
    // the base class's destructor, so nothing on that path may call it.
    searchSession.reset();
}

// Works on frames, title bar included, because move() places the frame's corner and not the
// contents. A 400 by 200 window over an 800 by 600 one at (100, 100) lands at (300, 300). With no
// other window the position is left alone.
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
    // Set before close(), which delivers the close event before it returns; closeEvent reads the
    // flag to skip the question.
    closingWithoutAsking = true;
    close();
}

// ---------------------------------------------------------------- layout

void SearchWindow::build()
{
    // The order below matters: the columns create the candidates panel and the splitters, the
    // names copy pointers out of the panels, and the menus, connections and layout use all of
    // these.
    setAcceptDrops(true);
    statesPanel = new StatesPanel(session(), *this);
    valueTypePanel = new ValueTypePanel(session());
    stepsPanel = new StepsPanel(session());
    historyPanel = new HistoryPanel(session(), *this);
    mainSplitter = new QSplitter(Qt::Horizontal);
    mainSplitter->addWidget(buildLeftColumn());
    mainSplitter->addWidget(buildRightColumn());
    mainSplitter->setStretchFactor(0, 0);
    // Only the right column has a stretch factor, so extra width goes to the candidates and their
    // bytes.
    mainSplitter->setStretchFactor(1, 1);
    setCentralWidget(mainSplitter);
    buildStatusBar();
    namePanelControls();

    menus = new SearchMenus(*this, session(), *stepsPanel, *candidatesPanel);
    nameMenuEntries();
    listen();
    listenToPanels();
    restoreLayout();
    // The session existed before its signals were connected, so its present state is shown once by
    // hand.
    refreshAll();
    // Undo and redo reach the window wherever the focus is, except in a box
    // that holds an edit not yet applied.
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        // Only the line edits that exist at this point get the filter, those nested in other
        // controls included; a box made later has to install it itself.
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
    // Extra height is shared 2 to 0 to 1: of 30 more pixels the states get about 20, the history
    // about 10, and the settings and steps between them none.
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
    // Rich text is needed for the Undo link that showCount puts here, so other text must be
    // escaped before it is set.
    countLabel->setTextFormat(Qt::RichText);
    countLabel->setObjectName(QStringLiteral("countLabel"));
    // The link's target is not looked at: a link in this label means undo, whatever its href.
    connect(countLabel, &QLabel::linkActivated, this, [this] { session().undo(); });
    progressBar = new QProgressBar;
    progressBar->setRange(0, marvek::ProgressSink::BarTicks);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    // Measured in digits of the window's font, so the bar's limit grows with the text size.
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
    // These are second names for controls that the panels made, kept so that the window can reach
    // them directly. They are copied once, so a panel that replaced a control later would leave
    // the old pointer here.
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

void SearchWindow::nameMenuEntries()
{
    addStatesAction = menus->addStatesAction;
    watchAction = menus->watchAction;
    openSearchAction = menus->openSearchAction;
    saveSearchAction = menus->saveSearchAction;
    saveSearchAsAction = menus->saveSearchAsAction;
    keepTypeAction = menus->keepTypeAction;
    keepCandidateAction = menus->keepCandidateAction;
    exportAction = menus->exportAction;
    closeAction = menus->closeAction;
    copyAction = menus->copyAction;
    copyAddressAction = menus->copyAddressAction;
    writeCopyAction = menus->writeCopyAction;
    exportCheatAction = menus->exportCheatAction;
    undoAction = menus->undoAction;
    redoAction = menus->redoAction;
    undoToAction = menus->undoToAction;
    findAction = menus->findAction;
    startReportAction = menus->startReportAction;
    everyOffsetAction = menus->everyOffsetAction;
    cancelAction = menus->cancelAction;
    watchStepGroup = menus->watchStepGroup;
}

void SearchWindow::restoreLayout()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    // Fails on the empty value of a first run as well as on unusable data; the size is then worked
    // out from the controls.
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray())) {
        // Taller than 760 only where the left column needs it for six rows
        // of states, within the screen.
        const int column = leftSplitter->widget(0)->sizeHint().height() - stateList->sizeHint().height() +
                           stateRowsHeight() + leftSplitter->widget(1)->sizeHint().height() +
                           leftSplitter->widget(2)->minimumSizeHint().height() + 2 * leftSplitter->handleWidth();
        // `column` is the left column's height with the list's own size hint swapped for the
        // height of its rows, plus the two splitter handles. The menu and status bars come on top.
        const int needed = menuBar()->sizeHint().height() + column + statusBar()->sizeHint().height();
        const QScreen* shownOn = screen();
        // Without a known screen the room equals the need, so the limit changes nothing.
        const int room = shownOn != nullptr ? shownOn->availableGeometry().height() - 40 : needed;
        // The need is cut to the room first and raised to 760 afterwards: a need of 900 with room
        // for 1000 gives 900, and a need of 700 gives 760.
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
    // A window is shown again after being hidden; clearing the flag keeps the sizes the user has
    // set since.
    fitStates = false;
    // Once the panels have their sizes.
    QTimer::singleShot(0, this, &SearchWindow::fitStateRows);
}

int SearchWindow::stateRowsHeight() const
{
    // An empty list reports -1 for its first row, so the font's height plus 2 stands in for it.
    const int row = std::max(stateList->sizeHintForRow(0), QFontMetrics(stateList->font()).height() + 2);
    // Room for the horizontal scroll bar is counted whether or not it shows. With rows of 18, a
    // header of 24, a frame of 1 and a bar of 16 this gives 24 + 126 + 2 + 16 = 168.
    return stateList->header()->sizeHint().height() + 7 * row + 2 * stateList->frameWidth() +
           style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void SearchWindow::fitStateRows()
{
    // Six rows and the header; the history gives up what the list needs.
    QList<int> sizes = leftSplitter->sizes();
    // The smaller of what the list lacks and what the history can spare above its minimum. If the
    // list lacks 60 and the history has 150 with a minimum of 110, 40 pixels move. Zero or less
    // means that nothing has to move or nothing can.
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
    // The keys must match those of restoreLayout. Once a left splitter state is stored and
    // restores properly, the rows are no longer fitted at the next start.
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("mainSplitter"), mainSplitter->saveState());
    settings.setValue(QStringLiteral("leftSplitter"), leftSplitter->saveState());
    settings.setValue(QStringLiteral("rightSplitter"), rightSplitter->saveState());
}

void SearchWindow::listen()
{
    // Passing `this` as the context ties the lambdas to the window, so the destructor's
    // disconnect(this) cuts them as well.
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
    connect(s, &SearchSession::pairChanged, this, [this] { stepsPanel->showPair(); });
    connect(s, &SearchSession::watchChanged, this, &SearchWindow::showWatch);
    connect(s, &SearchSession::orderChanged, this, &SearchWindow::showOrder);
    connect(s, &SearchSession::busyChanged, this, &SearchWindow::showJob);
    // The job still runs at this moment; the refresh greys out Cancel so that it can't be pressed
    // twice.
    connect(s, &SearchSession::cancelling, this, &SearchWindow::refreshControls);
    connect(s, &SearchSession::progressed, progressBar, &QProgressBar::setValue);
    connect(s, &SearchSession::statusChanged, statusLabel, &QLabel::setText);
    // This flag turns the [*] in the title set by refreshTitle into the modified mark.
    connect(s, &SearchSession::modifiedChanged, this, &QWidget::setWindowModified);
    connect(s, &SearchSession::pathChanged, this, &SearchWindow::refreshTitle);
}

void SearchWindow::listenToPanels()
{
    connect(stateList, &QTreeWidget::currentItemChanged, this, &SearchWindow::refreshControls);
    connect(historyList, &QListWidget::currentRowChanged, this, &SearchWindow::refreshControls);
    // These connections belong to the table's present selection model. Setting another model on
    // the table makes a new selection model, and they would have to be made again.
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
    // The bytes shown belong to a row of the former candidates.
    neighbourhood->clear();
}

void SearchWindow::showCount()
{
    if (session().noCandidateLeft()) {
        // The window writes this sentence itself, since the session's countText has no link in it.
        countLabel->setText(tr("no candidate left — step undone? [<a href=\"undo\">Undo</a>]"));
    } else {
        countLabel->setText(session().countText().toHtmlEscaped());
    }
}

void SearchWindow::showOrder(bool applied)
{
    candidatesPanel->showOrder(applied);
    // After a sort the same row number holds another candidate; when no order was applied, the
    // rows and the bytes shown still agree.
    if (applied) {
        neighbourhood->clear();
    }
}

void SearchWindow::showWatch()
{
    statesPanel->showWatch();
    // The panel goes first because what its showWatchStep returns is what the menus then show.
    menus->showWatch(stepsPanel->showWatchStep(session().watchStep()));
}

void SearchWindow::refreshControls()
{
    const StateSearch& search = session().search();
    const bool idle = !session().busy();
    // A step compares two states, so it needs at least two as well as an idle worker.
    const bool canStep = idle && search.StateCount() >= 2;
    statesPanel->enable(idle, search.StateCount());
    valueTypePanel->enable(idle);
    stepsPanel->enable(idle, canStep);
    historyPanel->enable(idle);
    menus->enable(idle, canStep);
    const int candidate = candidatesPanel->currentCandidate();
    const QString noCheat = menus->enableRowEntries(candidate);
    // The reason appears once a row is chosen that cannot be a cheat.
    if (candidate != shownCheatRow && candidate >= 0 && !noCheat.isEmpty() && !session().busy()) {
        statusLabel->setText(tr("Export cheat… is off: %1").arg(noCheat));
    }
    // Remembered even when nothing was said. This method runs after many signals, and without it
    // each run would write the reason over newer status text while the same row stays current.
    shownCheatRow = candidate;
    // The job is asked only while one runs, as the test for idle comes first.
    cancelButton->setEnabled(!idle && !session().job()->cancelRequested());
}

void SearchWindow::refreshTitle()
{
    const QString& path = session().searchPath();
    const QString name = path.isEmpty() ? tr("Search several states") : QFileInfo(path).fileName();
    // Both values go in with one arg() call, so a file name that contains "%2" is not filled in by
    // the second.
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
    // The current row may lie past the end of a table that has shrunk: row 12 of a table cut to 5
    // rows clears the view.
    if (!current.isValid() || current.row() >= session().candidateModel()->rowCount()) {
        neighbourhood->clear();
        return;
    }
    neighbourhood->setBytes(session().bytesAround(current.row()), session().stateTitles());
}

// ---------------------------------------------------------------- window events

bool SearchWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        // A ShortcutOverride event is always a QKeyEvent, so the cast holds. Qt sends it to the
        // focused control before it tries shortcuts, and a control that accepts it keeps the key
        // for itself.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool undoKey = key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
                             key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z);
        // A box keeps its own undo only while it holds an edit not applied.
        if (box != nullptr && undoKey && !(box->isModified() && !box->isReadOnly())) {
            // Left unaccepted and kept from the box, the key goes on to the window's shortcut. A
            // box with "12" typed but not applied never gets here and undoes its own typing; one
            // whose text was set by code counts as unmodified, so the search is undone instead.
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
        // The user kept the search: the window stays open and no layout is stored.
        event->ignore();
        return;
    }
    saveLayout();
    event->accept();
}

void SearchWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // The check for an empty list is needed because all_of is true of no elements, which would
    // accept a drag of plain text.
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
            // Kept in the order of the drop, which becomes the order of the states in the search.
            paths << url.toLocalFile();
        }
    }
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        session().addStates(paths);
    }
}
