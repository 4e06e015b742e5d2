#include "search_window.h"

#include "app_info.h"
#include "search/byte_neighbourhood.h"
#include "search/candidate_export.h"
#include "candidate_table_model.h"
#include "neighbourhood_view.h"
#include "qt_search_dialogs.h"
#include "search_file.h"
#include "search_job.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

using marvek::CandidateOrder;
using marvek::Message;
using marvek::StateSearch;
using Test = marvek::MatchRule::Test;

namespace {

// The platform's standard key, or `fallback` where the platform has none.
QKeySequence standardOr(QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    return QKeySequence::keyBindings(key).isEmpty() ? fallback : QKeySequence(key);
}

const char* const SettingsGroup = "SearchWindow";
const QString SearchFilter = QStringLiteral("Searches (*.marvek-search);;All Files (*)");
const QString ReportFilter = QStringLiteral("Reports (*.txt);;All Files (*)");
const QString StateFilter = QStringLiteral("All Files (*)");
// More rows than this go to a report with Export instead of the clipboard.
constexpr qint64 CopyLimit = 1000000;

enum StateColumn { ColumnNumber, ColumnName, ColumnSize, ColumnReadAs, ColumnStatus };

QString number(qint64 value) { return QLocale().toString(value); }

} // namespace

SearchWindow::SearchWindow(QWidget* parent)
    : QMainWindow(parent), ownDialogs(std::make_unique<QtSearchDialogs>()), dialogs(*ownDialogs)
{
    build();
}

SearchWindow::SearchWindow(SearchDialogs& given, QWidget* parent) : QMainWindow(parent), dialogs(given) { build(); }

SearchWindow::~SearchWindow()
{
    // The worker reads the states: it must stop before they go.
    worker->abandon();
}

bool SearchWindow::busy() const { return worker->busy(); }

// ---------------------------------------------------------------- layout

void SearchWindow::build()
{
    setAcceptDrops(true);
    worker = new SearchJob(this);
    model = new CandidateTableModel(this);
    filterTimer = new QTimer(this);
    filterTimer->setSingleShot(true);
    filterTimer->setInterval(400);
    connect(filterTimer, &QTimer::timeout, this, &SearchWindow::applyFilter);

    leftSplitter = new QSplitter(Qt::Vertical);
    leftSplitter->addWidget(buildStatesPanel());
    auto* middle = new QWidget;
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->addWidget(buildSettingsPanel());
    middleLayout->addWidget(buildStepsPanel());
    middleLayout->addStretch(1);
    leftSplitter->addWidget(middle);
    leftSplitter->addWidget(buildHistoryPanel());
    leftSplitter->setStretchFactor(0, 2);
    leftSplitter->setStretchFactor(1, 0);
    leftSplitter->setStretchFactor(2, 1);

    neighbourhood = new NeighbourhoodView;
    auto* bytesArea = new QScrollArea;
    bytesArea->setWidget(neighbourhood);
    bytesArea->setWidgetResizable(true);
    auto* bytesBox = new QGroupBox(tr("Bytes around the selected candidate"));
    auto* bytesLayout = new QVBoxLayout(bytesBox);
    bytesLayout->addWidget(bytesArea);

    rightSplitter = new QSplitter(Qt::Vertical);
    rightSplitter->addWidget(buildCandidatesPanel());
    rightSplitter->addWidget(bytesBox);
    rightSplitter->setStretchFactor(0, 3);
    rightSplitter->setStretchFactor(1, 2);

    mainSplitter = new QSplitter(Qt::Horizontal);
    mainSplitter->addWidget(leftSplitter);
    mainSplitter->addWidget(rightSplitter);
    mainSplitter->setStretchFactor(0, 0);
    mainSplitter->setStretchFactor(1, 1);
    setCentralWidget(mainSplitter);

    statusLabel = new QLabel;
    countLabel = new QLabel;
    progressBar = new QProgressBar;
    progressBar->setRange(0, marvek::ProgressSink::BarTicks);
    progressBar->setTextVisible(false);
    progressBar->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
    progressBar->hide();
    cancelButton = new QPushButton(tr("Cancel"));
    cancelButton->hide();
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(countLabel);
    statusBar()->addPermanentWidget(progressBar);
    statusBar()->addPermanentWidget(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, &SearchWindow::cancelJob);
    connect(worker, &SearchJob::progressed, progressBar, &QProgressBar::setValue);

    buildMenus();
    restoreLayout();
    refreshAll();
}

void SearchWindow::buildMenus()
{
    auto action = [this](QMenu* menu, const QString& text, const QKeySequence& keys, auto slot) {
        QAction* made = menu->addAction(text);
        made->setShortcut(keys);
        connect(made, &QAction::triggered, this, slot);
        return made;
    };
    QMenu* file = menuBar()->addMenu(tr("&File"));
    addStatesAction = action(file, tr("&Add States..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
                             &SearchWindow::chooseStates);
    file->addSeparator();
    openSearchAction = action(file, tr("&Open Search..."), QKeySequence::Open, &SearchWindow::chooseOpenSearch);
    saveSearchAction = action(file, tr("&Save Search"), QKeySequence::Save, &SearchWindow::saveSearchAgain);
    saveSearchAsAction =
        action(file, tr("Save Search &As..."), standardOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
               &SearchWindow::chooseSaveSearch);
    file->addSeparator();
    exportAction =
        action(file, tr("&Export Candidates..."), QKeySequence(Qt::CTRL | Qt::Key_E), &SearchWindow::chooseExport);
    file->addSeparator();
    closeAction = action(file, tr("&Close"), QKeySequence::Close, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    copyAction = action(edit, tr("&Copy Rows"), QKeySequence::Copy, &SearchWindow::copySelectedRows);
    edit->addSeparator();
    undoAction = action(edit, tr("&Undo Step"), QKeySequence::Undo, &SearchWindow::undoLastStep);
    undoToAction =
        action(edit, tr("Undo to S&tep..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z), &SearchWindow::chooseUndoStep);
    edit->addSeparator();
    findAction = action(edit, tr("&Filter Candidates"), QKeySequence::Find, [this] {
        filterEdit->setFocus(Qt::ShortcutFocusReason);
        filterEdit->selectAll();
    });

    QMenu* steps = menuBar()->addMenu(tr("&Search"));
    startReportAction = action(steps, tr("Start From a &Report..."), QKeySequence(Qt::CTRL | Qt::Key_R),
                               &SearchWindow::chooseStartReport);
    everyOffsetAction = action(steps, tr("Start From &Every Offset"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                               &SearchWindow::startFromEveryOffset);
    steps->addSeparator();
    const struct {
        Test test;
        QString text;
        Qt::Key key;
    } tests[] = {
        {Test::Differ, tr("&Changed"), Qt::Key_1},           {Test::Unchanged, tr("&Unchanged"), Qt::Key_2},
        {Test::Increased, tr("&Increased"), Qt::Key_3},      {Test::Decreased, tr("&Decreased"), Qt::Key_4},
        {Test::IncreasedBy, tr("Increased &By N"), Qt::Key_5}, {Test::DecreasedBy, tr("Decreased B&y N"), Qt::Key_6},
        {Test::Values, tr("E&quals V"), Qt::Key_7},
    };
    for (const auto& entry : tests) {
        QAction* made = steps->addAction(entry.text);
        made->setShortcut(QKeySequence(Qt::CTRL | entry.key));
        const Test test = entry.test;
        connect(made, &QAction::triggered, this, [this, test] { narrow(test); });
        made->setObjectName(QStringLiteral("narrow-") + SearchFile::testName(test));
    }
    steps->addSeparator();
    cancelAction = action(steps, tr("Cance&l"), QKeySequence::Cancel, &SearchWindow::cancelJob);
}

QWidget* SearchWindow::buildStatesPanel()
{
    auto* box = new QGroupBox(tr("States, in the order they were saved"));
    auto* layout = new QVBoxLayout(box);
    stateList = new QTreeWidget;
    stateList->setRootIsDecorated(false);
    stateList->setUniformRowHeights(true);
    stateList->setHeaderLabels({tr("#"), tr("State"), tr("Size"), tr("Read as"), tr("Status")});
    stateList->setSelectionMode(QAbstractItemView::SingleSelection);
    stateList->header()->setStretchLastSection(true);
    stateList->setToolTip(tr("Add states with Add or by dropping files on the window"));
    layout->addWidget(stateList);

    auto* buttons = new QHBoxLayout;
    addButton = new QPushButton(tr("&Add..."));
    removeButton = new QPushButton(tr("&Remove"));
    upButton = new QPushButton(tr("Move &Up"));
    downButton = new QPushButton(tr("Move Do&wn"));
    for (QPushButton* button : {addButton, removeButton, upButton, downButton}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(addButton, &QPushButton::clicked, this, &SearchWindow::chooseStates);
    connect(removeButton, &QPushButton::clicked, this, &SearchWindow::removeSelectedState);
    connect(upButton, &QPushButton::clicked, this, [this] { moveSelectedState(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { moveSelectedState(1); });
    connect(stateList, &QTreeWidget::currentItemChanged, this, &SearchWindow::refreshControls);

    // Keys of the list itself.
    auto listKey = [this](const QKeySequence& keys, auto slot) {
        auto* made = new QAction(stateList);
        made->setShortcut(keys);
        made->setShortcutContext(Qt::WidgetShortcut);
        connect(made, &QAction::triggered, this, slot);
        stateList->addAction(made);
    };
    listKey(QKeySequence::Delete, &SearchWindow::removeSelectedState);
    listKey(QKeySequence(Qt::ALT | Qt::Key_Up), [this] { moveSelectedState(-1); });
    listKey(QKeySequence(Qt::ALT | Qt::Key_Down), [this] { moveSelectedState(1); });
    return box;
}

QWidget* SearchWindow::buildSettingsPanel()
{
    auto* box = new QGroupBox(tr("Value type"));
    auto* grid = new QGridLayout(box);
    widthBox = new QComboBox;
    for (int width = 1; width <= 4; ++width) {
        widthBox->addItem(width == 1 ? tr("1 byte") : tr("%1 bytes").arg(width));
    }
    signedBox = new QCheckBox(tr("&Signed"));
    bigEndianBox = new QCheckBox(tr("&Big-endian"));
    alignBox = new QComboBox;
    alignBox->addItem(tr("any offset"), 1);
    for (int align : {2, 4, 8}) {
        alignBox->addItem(tr("multiples of %1").arg(align), align);
    }
    rangeBox = new QCheckBox(tr("Only offsets &from"));
    rangeStartEdit = new QLineEdit;
    rangeEndEdit = new QLineEdit;
    rangeStartEdit->setPlaceholderText(tr("start"));
    rangeEndEdit->setPlaceholderText(tr("end (not included)"));
    auto* widthLabel = new QLabel(tr("&Width:"));
    widthLabel->setBuddy(widthBox);
    auto* alignLabel = new QLabel(tr("A&lignment:"));
    alignLabel->setBuddy(alignBox);
    grid->addWidget(widthLabel, 0, 0);
    grid->addWidget(widthBox, 0, 1);
    grid->addWidget(signedBox, 0, 2);
    grid->addWidget(bigEndianBox, 0, 3);
    grid->addWidget(alignLabel, 1, 0);
    grid->addWidget(alignBox, 1, 1);
    auto* range = new QHBoxLayout;
    range->addWidget(rangeBox);
    range->addWidget(rangeStartEdit, 1);
    range->addWidget(new QLabel(tr("to")));
    range->addWidget(rangeEndEdit, 1);
    grid->addLayout(range, 2, 0, 1, 4);
    grid->setColumnStretch(3, 1);

    connect(widthBox, &QComboBox::currentIndexChanged, this, &SearchWindow::settingsEdited);
    connect(alignBox, &QComboBox::currentIndexChanged, this, &SearchWindow::settingsEdited);
    connect(signedBox, &QCheckBox::toggled, this, &SearchWindow::settingsEdited);
    connect(bigEndianBox, &QCheckBox::toggled, this, &SearchWindow::settingsEdited);
    connect(rangeBox, &QCheckBox::toggled, this, &SearchWindow::settingsEdited);
    connect(rangeStartEdit, &QLineEdit::editingFinished, this, &SearchWindow::settingsEdited);
    connect(rangeEndEdit, &QLineEdit::editingFinished, this, &SearchWindow::settingsEdited);
    return box;
}

QWidget* SearchWindow::buildStepsPanel()
{
    auto* box = new QGroupBox(tr("Narrow the candidates"));
    auto* layout = new QVBoxLayout(box);
    narrowLabel = new QLabel;
    narrowLabel->setWordWrap(true);
    layout->addWidget(narrowLabel);
    auto* against = new QHBoxLayout;
    againstPreviousButton = new QRadioButton;
    againstFirstButton = new QRadioButton;
    againstPreviousButton->setChecked(true);
    against->addWidget(againstPreviousButton);
    against->addWidget(againstFirstButton);
    against->addStretch(1);
    layout->addLayout(against);

    auto* grid = new QGridLayout;
    changedButton = new QPushButton(tr("Changed"));
    unchangedButton = new QPushButton(tr("Unchanged"));
    increasedButton = new QPushButton(tr("Increased"));
    decreasedButton = new QPushButton(tr("Decreased"));
    increasedByButton = new QPushButton(tr("Increased by"));
    decreasedByButton = new QPushButton(tr("Decreased by"));
    equalsButton = new QPushButton(tr("Equals"));
    amountEdit = new QLineEdit(QStringLiteral("1"));
    valueEdit = new QLineEdit;
    amountEdit->setPlaceholderText(tr("N"));
    valueEdit->setPlaceholderText(tr("V"));
    amountEdit->setToolTip(tr("The amount N of \"Increased by\" and \"Decreased by\", in decimal or with 0x in hex"));
    valueEdit->setToolTip(tr("The value V the last state must hold, in decimal or with 0x in hex"));
    grid->addWidget(changedButton, 0, 0);
    grid->addWidget(unchangedButton, 0, 1);
    grid->addWidget(increasedButton, 0, 2);
    grid->addWidget(decreasedButton, 0, 3);
    grid->addWidget(increasedByButton, 1, 0);
    grid->addWidget(decreasedByButton, 1, 1);
    grid->addWidget(amountEdit, 1, 2, 1, 2);
    grid->addWidget(equalsButton, 2, 0);
    grid->addWidget(valueEdit, 2, 1, 1, 3);
    layout->addLayout(grid);
    const std::pair<QPushButton*, Test> clicks[] = {
        {changedButton, Test::Differ},           {unchangedButton, Test::Unchanged},
        {increasedButton, Test::Increased},      {decreasedButton, Test::Decreased},
        {increasedByButton, Test::IncreasedBy},  {decreasedByButton, Test::DecreasedBy},
        {equalsButton, Test::Values},
    };
    for (const auto& [button, test] : clicks) {
        const Test chosen = test;
        connect(button, &QPushButton::clicked, this, [this, chosen] { narrow(chosen); });
    }
    connect(valueEdit, &QLineEdit::returnPressed, this, [this] { narrow(Test::Values); });

    auto* start = new QHBoxLayout;
    startLabel = new QLabel;
    startLabel->setWordWrap(true);
    startReportButton = new QPushButton(tr("From a Report..."));
    everyOffsetButton = new QPushButton(tr("Every Offset"));
    startReportButton->setToolTip(tr("Start from the offsets of an earlier report of this tool"));
    everyOffsetButton->setToolTip(tr("Start from every offset of the states"));
    start->addWidget(startLabel, 1);
    start->addWidget(startReportButton);
    start->addWidget(everyOffsetButton);
    layout->addLayout(start);
    connect(startReportButton, &QPushButton::clicked, this, &SearchWindow::chooseStartReport);
    connect(everyOffsetButton, &QPushButton::clicked, this, &SearchWindow::startFromEveryOffset);
    return box;
}

QWidget* SearchWindow::buildHistoryPanel()
{
    auto* box = new QGroupBox(tr("History"));
    auto* layout = new QVBoxLayout(box);
    historyList = new QListWidget;
    historyList->setToolTip(tr("Double-click a step to go back to the candidates it left"));
    layout->addWidget(historyList);
    undoToButton = new QPushButton(tr("&Go Back to the Selected Step"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(undoToButton);
    layout->addLayout(buttons);
    connect(undoToButton, &QPushButton::clicked, this, [this] {
        if (historyList->currentRow() >= 0) {
            undoTo(historyList->currentRow());
        }
    });
    connect(historyList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { undoTo(historyList->row(item)); });
    connect(historyList, &QListWidget::currentRowChanged, this, &SearchWindow::refreshControls);
    return box;
}

QWidget* SearchWindow::buildCandidatesPanel()
{
    auto* box = new QGroupBox(tr("Candidates"));
    auto* layout = new QVBoxLayout(box);
    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(tr("F&ilter:"));
    filterEdit = new QLineEdit;
    filterEdit->setPlaceholderText(tr("an offset or a value, in decimal or with 0x in hex"));
    filterEdit->setClearButtonEnabled(true);
    filterLabel->setBuddy(filterEdit);
    shownLabel = new QLabel;
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filterEdit, 1);
    filterRow->addWidget(shownLabel);
    layout->addLayout(filterRow);
    connect(filterEdit, &QLineEdit::textEdited, filterTimer, qOverload<>(&QTimer::start));
    connect(filterEdit, &QLineEdit::returnPressed, this, &SearchWindow::applyFilter);
    connect(filterEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) {
            applyFilter();
        }
    });

    table = new QTableView;
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setSectionsClickable(true);
    table->setSortingEnabled(true);
    layout->addWidget(table);
    connect(model, &CandidateTableModel::sortRequested, this, [this](int column, Qt::SortOrder order) {
        if (const auto request = model->requestFor(column, order, filterValue)) {
            requestOrder(*request);
        } else {
            syncSortIndicator();
        }
    });
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &SearchWindow::showNeighbourhood);
    return box;
}

void SearchWindow::restoreLayout()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(SettingsGroup));
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray())) {
        resize(1180, 760);
    }
    mainSplitter->restoreState(settings.value(QStringLiteral("mainSplitter")).toByteArray());
    leftSplitter->restoreState(settings.value(QStringLiteral("leftSplitter")).toByteArray());
    rightSplitter->restoreState(settings.value(QStringLiteral("rightSplitter")).toByteArray());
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

// ---------------------------------------------------------------- showing the search

void SearchWindow::refreshAll()
{
    refreshStates();
    showSettings();
    refreshHistory();
    refreshCandidates();
    refreshControls();
    refreshTitle();
}

void SearchWindow::refreshStates()
{
    const int selected = stateList->currentIndex().row();
    stateList->clear();
    for (std::size_t k = 0; k < engine.StateCount(); ++k) {
        const marvek::SearchState& state = engine.State(k);
        auto* item = new QTreeWidgetItem(stateList);
        item->setText(ColumnNumber, QString::number(k + 1));
        item->setText(ColumnName, QString::fromStdString(state.Name()));
        item->setText(ColumnSize, state.Size() >= 0 ? tr("%1 bytes").arg(number(state.Size())) : QString());
        item->setText(ColumnReadAs, state.ReadAs().empty() ? tr("as is") : QString::fromStdString(state.ReadAs()));
        const QString path = QString::fromStdString(state.Path());
        item->setToolTip(ColumnName, path);
        if (!state.Readable()) {
            item->setText(ColumnStatus, QString::fromStdString(state.Problem()));
            item->setIcon(ColumnStatus, style()->standardIcon(QStyle::SP_MessageBoxWarning));
            for (int column = 0; column <= ColumnStatus; ++column) {
                item->setForeground(column, QColor(176, 0, 0));
            }
        } else if (state.PathReplaced()) {
            item->setText(ColumnStatus, tr("the file at this path was replaced; this state keeps the one it read"));
        } else {
            item->setText(ColumnStatus, tr("ready"));
        }
        item->setToolTip(ColumnStatus, item->text(ColumnStatus));
    }
    for (int column = 0; column < ColumnStatus; ++column) {
        stateList->resizeColumnToContents(column);
    }
    const int count = static_cast<int>(engine.StateCount());
    if (count > 0) {
        stateList->setCurrentItem(stateList->topLevelItem(std::clamp(selected, 0, count - 1)));
    }
}

void SearchWindow::showSettings()
{
    updatingControls = true;
    const marvek::ValueType& type = engine.Type();
    widthBox->setCurrentIndex(type.Width - 1);
    signedBox->setChecked(type.Signed);
    bigEndianBox->setChecked(type.BigEndian);
    alignBox->setCurrentIndex(std::max(0, alignBox->findData(engine.Align())));
    rangeBox->setChecked(engine.HasRange());
    rangeStartEdit->setText(engine.HasRange() ? QString::number(engine.RangeFirst()) : QString());
    rangeEndEdit->setText(engine.HasRange() ? QString::number(engine.RangeLast()) : QString());
    updatingControls = false;
}

void SearchWindow::refreshHistory()
{
    historyList->clear();
    const auto& start = engine.StartOffsets();
    QString first = start ? tr("Start: %n offset(s) of %1", nullptr, static_cast<int>(std::min<std::size_t>(start->size(), INT_MAX)))
                                .arg(QFileInfo(QString::fromStdString(engine.StartReport())).fileName())
                          : tr("Start: every offset");
    historyList->addItem(first);
    historyList->item(0)->setToolTip(start ? QString::fromStdString(engine.StartReport()) : QString());
    for (std::size_t s = 0; s < engine.Steps().size(); ++s) {
        const auto& step = engine.Steps()[s];
        const QString text = tr("%1. %2: %3 left")
                                 .arg(s + 1)
                                 .arg(QString::fromStdString(engine.Describe(s)))
                                 .arg(number(static_cast<qint64>(step.Candidates->size())));
        historyList->addItem(text);
    }
    historyList->setCurrentRow(historyList->count() - 1);
}

void SearchWindow::refreshCandidates()
{
    const CandidateOrder::Request previous = model->order();
    model->reset(engine);
    syncSortIndicator();
    const auto candidates = engine.Candidates();
    if (!candidates) {
        countLabel->setText(tr("Every offset is a candidate"));
        shownLabel->clear();
    } else {
        countLabel->setText(tr("%1 candidates").arg(number(static_cast<qint64>(candidates->size()))));
        shownLabel->setText(tr("%1 shown").arg(number(static_cast<qint64>(model->shownCount()))));
    }
    neighbourhood->clear();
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
    if (candidates && !candidates->empty() && !(again == CandidateOrder::Request())) {
        QTimer::singleShot(0, this, [this, again] { requestOrder(again); });
    }
}

void SearchWindow::refreshControls()
{
    const bool idle = !busy();
    const std::size_t states = engine.StateCount();
    const int selected = stateList->currentIndex().row();
    const auto candidates = engine.Candidates();
    const bool haveCandidates = candidates && !candidates->empty();
    addButton->setEnabled(idle);
    addStatesAction->setEnabled(idle);
    removeButton->setEnabled(idle && selected >= 0);
    upButton->setEnabled(idle && selected > 0);
    downButton->setEnabled(idle && selected >= 0 && selected + 1 < static_cast<int>(states));
    for (QWidget* control : std::initializer_list<QWidget*>{widthBox, signedBox, bigEndianBox, alignBox, rangeBox}) {
        control->setEnabled(idle);
    }
    rangeStartEdit->setEnabled(idle && rangeBox->isChecked());
    rangeEndEdit->setEnabled(idle && rangeBox->isChecked());
    const bool canStep = idle && states >= 2;
    for (QPushButton* button : {changedButton, unchangedButton, increasedButton, decreasedButton, increasedByButton,
                                decreasedByButton, equalsButton}) {
        button->setEnabled(canStep);
    }
    for (QAction* made : menuBar()->findChildren<QAction*>()) {
        if (made->objectName().startsWith(QLatin1String("narrow-"))) {
            made->setEnabled(canStep);
        }
    }
    againstPreviousButton->setEnabled(canStep);
    againstFirstButton->setEnabled(canStep && states >= 3);
    if (states >= 2) {
        const std::size_t last = states - 1;
        narrowLabel->setText(tr("Narrow state %1 (%2) against:")
                                 .arg(last + 1)
                                 .arg(QString::fromStdString(engine.State(last).Name())));
        againstPreviousButton->setText(tr("the state before it (%1)").arg(last));
        againstFirstButton->setText(tr("the first state (1)"));
    } else {
        narrowLabel->setText(tr("Add two states or more: each step compares the last state with the one before it "
                                "or with the first."));
        againstPreviousButton->setText(tr("the state before it"));
        againstFirstButton->setText(tr("the first state"));
    }
    const auto& start = engine.StartOffsets();
    startLabel->setText(start ? tr("Starts from the offsets of %1.")
                                    .arg(QFileInfo(QString::fromStdString(engine.StartReport())).fileName())
                              : tr("Starts from every offset."));
    startReportButton->setEnabled(idle);
    startReportAction->setEnabled(idle);
    everyOffsetButton->setEnabled(idle && start != nullptr);
    everyOffsetAction->setEnabled(idle && start != nullptr);
    const bool steps = !engine.Steps().empty();
    undoAction->setEnabled(idle && steps);
    undoToAction->setEnabled(idle && steps);
    undoToButton->setEnabled(idle && historyList->currentRow() >= 0 &&
                             historyList->currentRow() < static_cast<int>(engine.Steps().size()));
    openSearchAction->setEnabled(idle);
    saveSearchAction->setEnabled(idle);
    saveSearchAsAction->setEnabled(idle);
    exportAction->setEnabled(idle && haveCandidates);
    cancelAction->setEnabled(!idle);
    cancelButton->setEnabled(!idle && !worker->cancelRequested());
}

void SearchWindow::refreshTitle()
{
    const QString name = currentFile.isEmpty() ? tr("Search several states") : QFileInfo(currentFile).fileName();
    setWindowTitle(tr("%1[*] - %2").arg(name, QString::fromUtf8(AppInfo::Name)));
}

void SearchWindow::syncSortIndicator()
{
    const auto [column, order] = model->columnOf(model->order());
    QHeaderView* header = table->horizontalHeader();
    const QSignalBlocker blocker(header);
    header->setSortIndicator(column, order);
    header->viewport()->update();
}

void SearchWindow::showNeighbourhood()
{
    const QModelIndex current = table->currentIndex();
    if (!current.isValid() || current.row() >= model->rowCount()) {
        neighbourhood->clear();
        return;
    }
    marvek::ByteNeighbourhood bytes;
    bytes.Read(model->offsetAt(current.row()), engine.Type().Width, model->caches());
    QStringList titles;
    for (std::size_t k = 0; k < engine.StateCount(); ++k) {
        titles << tr("State %1: %2").arg(k + 1).arg(QString::fromStdString(engine.State(k).Name()));
    }
    neighbourhood->setBytes(bytes, titles);
}

// ---------------------------------------------------------------- messages

void SearchWindow::showMessage(const Message& message)
{
    const SearchDialogs::Icon icon = message.Type == Message::Kind::Error     ? SearchDialogs::Icon::Error
                                     : message.Type == Message::Kind::Warning ? SearchDialogs::Icon::Warning
                                                                              : SearchDialogs::Icon::Information;
    const QString text = QString::fromStdString(message.Text);
    statusLabel->setText(text.section(QLatin1Char('\n'), 0, 0));
    dialogs.message(this, QString::fromStdString(message.Title()), text, icon);
}

void SearchWindow::showError(const QString& text) { showMessage(Message::Error(text.toStdString())); }

void SearchWindow::setModified(bool modified)
{
    setWindowModified(modified);
}

bool SearchWindow::confirmDiscard(const QString& action)
{
    if (!isWindowModified() || engine.Steps().empty()) {
        return true;
    }
    return dialogs.question(this, tr("Unsaved Search"),
                            tr("The steps of this search are not saved. %1 anyway?").arg(action));
}

// ---------------------------------------------------------------- jobs

void SearchWindow::beginJob(const QString& what)
{
    statusLabel->setText(what);
    progressBar->setValue(0);
    progressBar->show();
    cancelButton->show();
    refreshControls();
}

void SearchWindow::endJob()
{
    progressBar->hide();
    cancelButton->hide();
    refreshControls();
}

void SearchWindow::cancelJob()
{
    if (busy()) {
        worker->cancel();
        cancelButton->setEnabled(false);
        statusLabel->setText(tr("Cancelling..."));
    }
}

QString SearchWindow::describe(const StateSearch::StepRequest& request) const
{
    const auto state = engine.IndexOf(request.State);
    const auto base = engine.IndexOf(request.Base);
    return tr("State %1 against state %2: %3")
        .arg(state ? static_cast<qint64>(*state) + 1 : 0)
        .arg(base ? static_cast<qint64>(*base) + 1 : 0)
        .arg(QString::fromStdString(StateSearch::TestText(request.Test, request.Operand)));
}

void SearchWindow::runStep(const StateSearch::StepRequest& request,
                           std::function<void(bool kept, const QString& problem)> after)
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
                setModified(true);
            }
            refreshAll();
            QString problem;
            if (cancelled) {
                problem = tr("The step was cancelled; the candidates are as they were.");
                statusLabel->setText(problem);
            } else if (failure) {
                problem = QString::fromStdString(failure->Text);
                if (!after) {
                    showMessage(*failure);
                }
            } else {
                statusLabel->setText(tr("%1: %2 candidates left")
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

void SearchWindow::requestOrder(const CandidateOrder::Request& request)
{
    if (request == model->order()) {
        syncSortIndicator();
        return;
    }
    if (busy()) {
        syncSortIndicator();
        statusLabel->setText(tr("Wait for the running job to end, or cancel it, before sorting or filtering."));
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
                syncSortIndicator();
                showMessage(*outcome->Failure);
                return;
            }
            if (outcome->Cancelled) {
                syncSortIndicator();
                statusLabel->setText(tr("Sorting or filtering was cancelled; the table is as it was."));
                return;
            }
            model->applyOrder(request, outcome->Rows);
            syncSortIndicator();
            shownLabel->setText(tr("%1 shown").arg(number(static_cast<qint64>(model->shownCount()))));
            statusLabel->setText(tr("%1 of %2 candidates shown")
                                     .arg(number(static_cast<qint64>(model->shownCount())))
                                     .arg(number(static_cast<qint64>(model->candidateCount()))));
            neighbourhood->clear();
        });
    beginJob(request.Filter ? tr("Filtering the candidates...") : tr("Sorting the candidates..."));
}

// ---------------------------------------------------------------- states

void SearchWindow::chooseStates()
{
    if (busy()) {
        return;
    }
    const QStringList names = dialogs.openFileNames(this, tr("Add States"), StateFilter);
    if (!names.isEmpty()) {
        addStates(names);
    }
}

void SearchWindow::addStates(const QStringList& paths)
{
    if (busy()) {
        statusLabel->setText(tr("Wait for the running job to end before adding states."));
        return;
    }
    QStringList problems;
    int added = 0;
    // A member chosen for one zip archive serves the next that holds one of
    // that name; otherwise the list of members is shown.
    std::string member;
    for (const QString& path : paths) {
        std::vector<marvek::ArchiveMember> choices;
        std::optional<marvek::Message> failure = engine.AddState(path.toStdString(), false, member, &choices);
        if (failure && !member.empty() && choices.empty()) {
            // The archive lacks the member chosen before: ask again.
            failure = engine.AddState(path.toStdString(), false, {}, &choices);
        }
        if (failure && !choices.empty()) {
            QStringList items;
            for (const auto& choice : choices) {
                items << tr("%1 (%2 bytes)").arg(QString::fromStdString(choice.Name)).arg(QLocale::c().toString(static_cast<qulonglong>(choice.Size)));
            }
            const auto chosen = dialogs.chooseOne(this, tr("Choose a member"),
                                                  tr("\"%1\" is a zip archive with several members. Search which one?").arg(path),
                                                  items, 0);
            if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(choices.size())) {
                continue;  // declined: the state is not added, and that is no fault
            }
            member = choices[static_cast<std::size_t>(*chosen)].Name;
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
        refreshAll();
        statusLabel->setText(tr("%n state(s) added", nullptr, added));
    }
    if (!problems.isEmpty()) {
        showError(problems.join(QLatin1Char('\n')));
    }
}

void SearchWindow::removeSelectedState()
{
    const int index = stateList->currentIndex().row();
    if (busy() || index < 0 || index >= static_cast<int>(engine.StateCount())) {
        return;
    }
    const auto index_ = static_cast<std::size_t>(index);
    if (const auto first = engine.FirstStepUsing(index_)) {
        const int undone = static_cast<int>(engine.Steps().size() - *first);
        const QString question = tr("Steps read state %1. Removing it undoes %n step(s), from step %2 on. Remove it?",
                                    nullptr, undone)
                                     .arg(index + 1)
                                     .arg(*first + 1);
        if (!dialogs.question(this, tr("Remove a State"), question)) {
            return;
        }
    }
    engine.RemoveState(index_);
    setModified(true);
    refreshAll();
}

void SearchWindow::moveSelectedState(int by)
{
    const int index = stateList->currentIndex().row();
    const int to = index + by;
    if (busy() || index < 0 || to < 0 || to >= static_cast<int>(engine.StateCount())) {
        return;
    }
    engine.MoveState(static_cast<std::size_t>(index), static_cast<std::size_t>(to));
    setModified(true);
    refreshAll();
    stateList->setCurrentItem(stateList->topLevelItem(to));
}

void SearchWindow::settingsEdited()
{
    if (updatingControls || busy()) {
        return;
    }
    marvek::ValueType type;
    type.Width = widthBox->currentIndex() + 1;
    type.Signed = signedBox->isChecked();
    type.BigEndian = bigEndianBox->isChecked();
    const int align = alignBox->currentData().toInt();
    std::int64_t start = 0;
    std::int64_t end = StateSearch::NoEnd;
    rangeStartEdit->setEnabled(rangeBox->isChecked());
    rangeEndEdit->setEnabled(rangeBox->isChecked());
    if (rangeBox->isChecked()) {
        if (rangeStartEdit->text().trimmed().isEmpty() || rangeEndEdit->text().trimmed().isEmpty()) {
            return;  // until both ends are typed
        }
        const auto first = parseNumber(rangeStartEdit->text());
        const auto last = parseNumber(rangeEndEdit->text());
        if (!first || !last || *first < 0 || *last <= *first) {
            showError(tr("The offset range must be a start and a greater end (not included), in decimal or with 0x "
                         "in hex"));
            showSettings();
            return;
        }
        start = *first;
        end = *last;
    }
    const marvek::ValueType& now = engine.Type();
    const bool typeChanged = now.Width != type.Width || now.Signed != type.Signed || now.BigEndian != type.BigEndian;
    const bool alignChanged = engine.Align() != align;
    const bool rangeChanged = engine.RangeFirst() != start || engine.RangeLast() != end;
    if (!typeChanged && !alignChanged && !rangeChanged) {
        return;
    }
    if (!engine.Steps().empty()) {
        const QString question = tr("Changing the value type or the offsets starts the search again: its %n step(s) "
                                    "are dropped. Go on?",
                                    nullptr, static_cast<int>(engine.Steps().size()));
        if (!dialogs.question(this, tr("Start Again"), question)) {
            showSettings();
            refreshControls();
            return;
        }
    }
    if (typeChanged) {
        engine.SetValueType(type);
    }
    if (alignChanged) {
        engine.SetAlign(align);
    }
    if (rangeChanged) {
        engine.SetRange(start, end);
    }
    setModified(true);
    refreshAll();
    statusLabel->setText(tr("The search starts again with the new value type and offsets."));
}

std::optional<std::int64_t> SearchWindow::parseNumber(const QString& typed) const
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

// ---------------------------------------------------------------- steps

void SearchWindow::narrow(Test test)
{
    if (busy()) {
        return;
    }
    std::int64_t operand = 0;
    if (test == Test::IncreasedBy || test == Test::DecreasedBy || test == Test::Values) {
        QLineEdit* box = test == Test::Values ? valueEdit : amountEdit;
        const auto typed = parseNumber(box->text());
        if (!typed) {
            showError(test == Test::Values
                          ? tr("Type the value V that the last state holds, in decimal or with 0x in hex")
                          : tr("Type the amount N of the step, in decimal or with 0x in hex"));
            box->setFocus();
            return;
        }
        operand = *typed;
    }
    const auto request = engine.NextStep(test, operand, againstFirstButton->isChecked());
    if (!request) {
        showError(tr("Add a second state first: a step compares the last state with the one before it or with the "
                     "first."));
        return;
    }
    if (!engine.CheckStates().empty()) {
        refreshStates();
    }
    if (auto refusal = engine.CheckStep(*request)) {
        showMessage(*refusal);
        return;
    }
    runStep(*request, nullptr);
}

void SearchWindow::chooseStartReport()
{
    if (busy()) {
        return;
    }
    if (const auto name = dialogs.openFileName(this, tr("Start From a Report"), ReportFilter)) {
        startFromReport(*name);
    }
}

void SearchWindow::startFromReport(const QString& path)
{
    if (busy()) {
        return;
    }
    if (!engine.Steps().empty() &&
        !dialogs.question(this, tr("Start Again"),
                          tr("Starting from a report drops the %n step(s) of the search. Go on?", nullptr,
                             static_cast<int>(engine.Steps().size())))) {
        return;
    }
    if (auto failure = engine.StartFromReport(path.toStdString())) {
        showMessage(*failure);
        return;
    }
    setModified(true);
    refreshAll();
    statusLabel->setText(tr("The search starts from the %1 offsets of %2")
                             .arg(number(static_cast<qint64>(engine.StartOffsets()->size())))
                             .arg(QFileInfo(path).fileName()));
}

void SearchWindow::startFromEveryOffset()
{
    if (busy() || !engine.StartOffsets()) {
        return;
    }
    if (!engine.Steps().empty() &&
        !dialogs.question(this, tr("Start Again"),
                          tr("Starting from every offset drops the %n step(s) of the search. Go on?", nullptr,
                             static_cast<int>(engine.Steps().size())))) {
        return;
    }
    engine.StartFromEveryOffset();
    setModified(true);
    refreshAll();
}

void SearchWindow::undoLastStep()
{
    if (!engine.Steps().empty()) {
        undoTo(static_cast<int>(engine.Steps().size()) - 1);
    }
}

void SearchWindow::chooseUndoStep()
{
    if (busy() || engine.Steps().empty()) {
        return;
    }
    QStringList items;
    for (int row = 0; row + 1 < historyList->count(); ++row) {
        items << historyList->item(row)->text();
    }
    if (const auto chosen = dialogs.chooseOne(this, tr("Undo to a Step"), tr("Go back to the candidates left by:"),
                                              items, static_cast<int>(items.size()) - 1)) {
        undoTo(*chosen);
    }
}

void SearchWindow::undoTo(int steps)
{
    if (busy() || steps < 0 || steps >= static_cast<int>(engine.Steps().size())) {
        return;
    }
    engine.UndoTo(static_cast<std::size_t>(steps));
    setModified(true);
    refreshAll();
    const auto candidates = engine.Candidates();
    statusLabel->setText(candidates ? tr("Back to step %1: %2 candidates")
                                          .arg(steps)
                                          .arg(number(static_cast<qint64>(candidates->size())))
                                    : tr("Back to the start: every offset is a candidate"));
}

// ---------------------------------------------------------------- files

void SearchWindow::chooseOpenSearch()
{
    if (busy() || !confirmDiscard(tr("Open another search"))) {
        return;
    }
    if (const auto name = dialogs.openFileName(this, tr("Open a Search"), SearchFilter)) {
        openSearch(*name);
    }
}

void SearchWindow::openSearch(const QString& path)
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
    currentFile = path;
    setModified(false);
    refreshAll();
    replaySteps(saved, ids, 0, problems);
}

void SearchWindow::replaySteps(std::shared_ptr<SearchFile> saved, std::shared_ptr<std::vector<std::uint64_t>> ids,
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
            statusLabel->setText(tr("Opened %1: %n step(s) run again", nullptr, static_cast<int>(saved->steps.size()))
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

bool SearchWindow::saveSearchAgain()
{
    return currentFile.isEmpty() ? chooseSaveSearch() : saveSearch(currentFile);
}

bool SearchWindow::chooseSaveSearch()
{
    if (busy()) {
        return false;
    }
    const QString suggested = currentFile.isEmpty() ? tr("search.marvek-search") : currentFile;
    const auto name = dialogs.saveFileName(this, tr("Save the Search"), SearchFilter, suggested);
    return name && saveSearch(*name);
}

bool SearchWindow::saveSearch(const QString& path)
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
    currentFile = path;
    setModified(false);
    refreshTitle();
    statusLabel->setText(tr("Saved the search to %1").arg(path));
    return true;
}

void SearchWindow::chooseExport()
{
    if (busy()) {
        return;
    }
    const auto candidates = engine.Candidates();
    if (!candidates || candidates->empty()) {
        showError(tr("There are no candidates to export; narrow the search with a step first"));
        return;
    }
    if (const auto name = dialogs.saveFileName(this, tr("Export the Candidates"), ReportFilter, tr("candidates.txt"))) {
        exportCandidates(*name);
    }
}

void SearchWindow::exportCandidates(const QString& path)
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
            result->message = marvek::CandidateExport::Write(snapshot, target, progress, cancel, result->cancelled);
        },
        [this, result, path, snapshot] {
            endJob();
            if (result->message) {
                showMessage(*result->message);
                if (result->message->IsError() || result->cancelled) {
                    return;
                }
            }
            statusLabel->setText(tr("Exported %1 candidates to %2")
                                     .arg(number(static_cast<qint64>(snapshot.Candidates->size())))
                                     .arg(path));
        });
    beginJob(tr("Exporting the candidates to %1...").arg(path));
}

// ---------------------------------------------------------------- the table

void SearchWindow::copySelectedRows()
{
    QItemSelection selection = table->selectionModel()->selection();
    std::vector<std::pair<int, int>> ranges;
    qint64 rows = 0;
    for (const QItemSelectionRange& range : selection) {
        ranges.emplace_back(range.top(), range.bottom());
        rows += range.bottom() - range.top() + 1;
    }
    if (rows == 0) {
        statusLabel->setText(tr("Select the rows to copy first."));
        return;
    }
    if (rows > CopyLimit) {
        showError(tr("%1 rows are selected; the clipboard takes at most %2. Export writes all the candidates to a "
                     "report.")
                      .arg(number(rows))
                      .arg(number(CopyLimit)));
        return;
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
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    statusLabel->setText(tr("Copied %n row(s)", nullptr, static_cast<int>(lines.size() - 1)));
}

void SearchWindow::applyFilter()
{
    filterTimer->stop();
    const QString text = filterEdit->text().trimmed();
    std::optional<std::int64_t> value;
    if (!text.isEmpty()) {
        value = parseNumber(text);
        if (!value) {
            statusLabel->setText(tr("\"%1\" is not a number: type an offset or a value, in decimal or with 0x in hex")
                                     .arg(text));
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

// ---------------------------------------------------------------- window events

void SearchWindow::closeEvent(QCloseEvent* event)
{
    if (!confirmDiscard(tr("Close the window"))) {
        event->ignore();
        return;
    }
    worker->abandon();
    saveLayout();
    event->accept();
}

void SearchWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    const bool files = !urls.isEmpty() && std::all_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); });
    if (files && !busy()) {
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
        addStates(paths);
    }
}
