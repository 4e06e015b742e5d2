#include "search_window.h"

#include "app_info.h"
#include "candidate_table_model.h"
#include "neighbourhood_view.h"
#include "qt_user_dialogs.h"
#include "search_file.h"
#include "search_session.h"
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

using marvek::CandidateOrder;
using marvek::StateSearch;
using Test = marvek::MatchRule::Test;

namespace {

// The platform's standard key, or `fallback` where the platform has none.
QKeySequence standardOr(QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    return QKeySequence::keyBindings(key).isEmpty() ? fallback : QKeySequence(key);
}

const char* const SettingsGroup = "SearchWindow";

enum StateColumn { ColumnNumber, ColumnName, ColumnSize, ColumnReadAs, ColumnStatus };

QString number(qint64 value) { return QLocale().toString(value); }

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

// ---------------------------------------------------------------- layout

void SearchWindow::build()
{
    setAcceptDrops(true);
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
    progressBar->setRange(0, 255);
    progressBar->setTextVisible(false);
    progressBar->setMaximumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
    progressBar->hide();
    cancelButton = new QPushButton(tr("Cancel"));
    cancelButton->hide();
    statusBar()->addWidget(statusLabel, 1);
    statusBar()->addPermanentWidget(countLabel);
    statusBar()->addPermanentWidget(progressBar);
    statusBar()->addPermanentWidget(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, [this] { session().cancel(); });

    buildMenus();
    listen();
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
                             [this] { session().chooseStates(); });
    file->addSeparator();
    openSearchAction = action(file, tr("&Open Search..."), QKeySequence::Open, [this] { session().chooseOpenSearch(); });
    saveSearchAction = action(file, tr("&Save Search"), QKeySequence::Save, [this] { session().saveSearchAgain(); });
    saveSearchAsAction =
        action(file, tr("Save Search &As..."), standardOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
               [this] { session().chooseSaveSearch(); });
    file->addSeparator();
    exportAction =
        action(file, tr("&Export Candidates..."), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { session().chooseExport(); });
    file->addSeparator();
    closeAction = action(file, tr("&Close"), QKeySequence::Close, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    copyAction = action(edit, tr("&Copy Rows"), QKeySequence::Copy, &SearchWindow::copySelectedRows);
    edit->addSeparator();
    undoAction = action(edit, tr("&Undo Step"), QKeySequence::Undo, [this] { session().undo(); });
    redoAction = action(edit, tr("&Redo Step"), standardOr(QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)),
                        [this] { session().redo(); });
    undoToAction = action(edit, tr("Undo to S&tep..."), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z),
                          [this] { session().chooseUndoStep(); });
    edit->addSeparator();
    findAction = action(edit, tr("&Filter Candidates"), QKeySequence::Find, [this] {
        filterEdit->setFocus(Qt::ShortcutFocusReason);
        filterEdit->selectAll();
    });

    QMenu* steps = menuBar()->addMenu(tr("&Search"));
    startReportAction = action(steps, tr("Start From a &Report..."), QKeySequence(Qt::CTRL | Qt::Key_R),
                               [this] { session().chooseStartReport(); });
    everyOffsetAction = action(steps, tr("Start From &Every Offset"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                               [this] { session().startFromEveryOffset(); });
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
    cancelAction = action(steps, tr("Cance&l"), QKeySequence::Cancel, [this] { session().cancel(); });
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
    connect(addButton, &QPushButton::clicked, this, [this] { session().chooseStates(); });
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
    connect(startReportButton, &QPushButton::clicked, this, [this] { session().chooseStartReport(); });
    connect(everyOffsetButton, &QPushButton::clicked, this, [this] { session().startFromEveryOffset(); });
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
            session().undoTo(historyList->currentRow());
        }
    });
    connect(historyList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { session().undoTo(historyList->row(item)); });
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
    table->setModel(session().candidateModel());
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

void SearchWindow::listen()
{
    SearchSession* s = searchSession.get();
    connect(s, &SearchSession::statesChanged, this, [this] {
        refreshStates();
        refreshControls();
    });
    connect(s, &SearchSession::settingsChanged, this, [this] {
        showSettings();
        refreshControls();
    });
    connect(s, &SearchSession::historyChanged, this, [this] {
        refreshHistory();
        refreshControls();
    });
    connect(s, &SearchSession::candidatesChanged, this, [this] {
        showCandidates();
        refreshControls();
    });
    connect(s, &SearchSession::orderChanged, this, &SearchWindow::showOrder);
    connect(s, &SearchSession::busyChanged, this, &SearchWindow::showJob);
    connect(s, &SearchSession::cancelling, this, &SearchWindow::refreshControls);
    connect(s, &SearchSession::progressed, progressBar, &QProgressBar::setValue);
    connect(s, &SearchSession::statusChanged, statusLabel, &QLabel::setText);
    connect(s, &SearchSession::modifiedChanged, this, &QWidget::setWindowModified);
    connect(s, &SearchSession::pathChanged, this, &SearchWindow::refreshTitle);
}

// ---------------------------------------------------------------- showing the search

void SearchWindow::refreshAll()
{
    refreshStates();
    showSettings();
    refreshHistory();
    showCandidates();
    refreshControls();
    refreshTitle();
}

void SearchWindow::refreshStates()
{
    const StateSearch& search = session().search();
    const int selected = stateList->currentIndex().row();
    stateList->clear();
    for (std::size_t k = 0; k < search.StateCount(); ++k) {
        const SearchSession::StateRow row = session().stateRow(k);
        auto* item = new QTreeWidgetItem(stateList);
        item->setText(ColumnNumber, row.number);
        item->setText(ColumnName, row.name);
        item->setText(ColumnSize, row.size);
        item->setText(ColumnReadAs, row.readAs);
        item->setToolTip(ColumnName, row.path);
        item->setText(ColumnStatus, row.status);
        if (!row.readable) {
            item->setIcon(ColumnStatus, style()->standardIcon(QStyle::SP_MessageBoxWarning));
            for (int column = 0; column <= ColumnStatus; ++column) {
                item->setForeground(column, QColor(176, 0, 0));
            }
        }
        item->setToolTip(ColumnStatus, row.status);
    }
    for (int column = 0; column < ColumnStatus; ++column) {
        stateList->resizeColumnToContents(column);
    }
    const int count = static_cast<int>(search.StateCount());
    if (count > 0) {
        stateList->setCurrentItem(stateList->topLevelItem(std::clamp(selected, 0, count - 1)));
    }
}

void SearchWindow::showSettings()
{
    const StateSearch& search = session().search();
    updatingControls = true;
    const marvek::ValueType& type = search.Type();
    widthBox->setCurrentIndex(type.Width - 1);
    signedBox->setChecked(type.Signed);
    bigEndianBox->setChecked(type.BigEndian);
    alignBox->setCurrentIndex(std::max(0, alignBox->findData(search.Align())));
    rangeBox->setChecked(search.HasRange());
    rangeStartEdit->setText(search.HasRange() ? QString::number(search.RangeFirst()) : QString());
    rangeEndEdit->setText(search.HasRange() ? QString::number(search.RangeLast()) : QString());
    updatingControls = false;
}

void SearchWindow::refreshHistory()
{
    const StateSearch& search = session().search();
    historyList->clear();
    historyList->addItems(session().history());
    historyList->item(0)->setToolTip(search.StartOffsets() ? QString::fromStdString(search.StartReport()) : QString());
    historyList->setCurrentRow(historyList->count() - 1);
}

void SearchWindow::showCandidates()
{
    const CandidateTableModel* model = session().candidateModel();
    syncSortIndicator();
    const auto candidates = session().search().Candidates();
    if (!candidates) {
        countLabel->setText(tr("Every offset is a candidate"));
        shownLabel->clear();
    } else {
        countLabel->setText(tr("%1 candidates").arg(number(static_cast<qint64>(candidates->size()))));
        shownLabel->setText(tr("%1 shown").arg(number(static_cast<qint64>(model->shownCount()))));
    }
    neighbourhood->clear();
}

void SearchWindow::showOrder(bool applied)
{
    syncSortIndicator();
    if (applied) {
        shownLabel->setText(tr("%1 shown").arg(number(static_cast<qint64>(session().candidateModel()->shownCount()))));
        neighbourhood->clear();
    }
}

void SearchWindow::refreshControls()
{
    const StateSearch& search = session().search();
    const bool idle = !session().busy();
    const std::size_t states = search.StateCount();
    const int selected = stateList->currentIndex().row();
    const auto candidates = search.Candidates();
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
                                 .arg(QString::fromStdString(search.State(last).Name())));
        againstPreviousButton->setText(tr("the state before it (%1)").arg(last));
        againstFirstButton->setText(tr("the first state (1)"));
    } else {
        narrowLabel->setText(tr("Add two states or more: each step compares the last state with the one before it "
                                "or with the first."));
        againstPreviousButton->setText(tr("the state before it"));
        againstFirstButton->setText(tr("the first state"));
    }
    const auto& start = search.StartOffsets();
    startLabel->setText(start ? tr("Starts from the offsets of %1.")
                                    .arg(QFileInfo(QString::fromStdString(search.StartReport())).fileName())
                              : tr("Starts from every offset."));
    startReportButton->setEnabled(idle);
    startReportAction->setEnabled(idle);
    everyOffsetButton->setEnabled(idle && start != nullptr);
    everyOffsetAction->setEnabled(idle && start != nullptr);
    const bool steps = !search.Steps().empty();
    undoAction->setEnabled(idle && steps);
    redoAction->setEnabled(idle && session().canRedo());
    undoToAction->setEnabled(idle && steps);
    undoToButton->setEnabled(idle && historyList->currentRow() >= 0 &&
                             historyList->currentRow() < static_cast<int>(search.Steps().size()));
    openSearchAction->setEnabled(idle);
    saveSearchAction->setEnabled(idle);
    saveSearchAsAction->setEnabled(idle);
    exportAction->setEnabled(idle && haveCandidates);
    cancelAction->setEnabled(!idle);
    cancelButton->setEnabled(!idle && !session().job()->cancelRequested());
}

void SearchWindow::refreshTitle()
{
    const QString& path = session().searchPath();
    const QString name = path.isEmpty() ? tr("Search several states") : QFileInfo(path).fileName();
    setWindowTitle(tr("%1[*] - %2").arg(name, QString::fromUtf8(AppInfo::Name)));
}

void SearchWindow::showJob(bool running)
{
    if (running) {
        progressBar->setValue(0);
        progressBar->show();
        cancelButton->show();
    } else {
        progressBar->hide();
        cancelButton->hide();
    }
    refreshControls();
}

void SearchWindow::syncSortIndicator()
{
    const CandidateTableModel* model = session().candidateModel();
    const auto [column, order] = model->columnOf(model->order());
    QHeaderView* header = table->horizontalHeader();
    const QSignalBlocker blocker(header);
    header->setSortIndicator(column, order);
    header->viewport()->update();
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

void SearchWindow::settingsEdited()
{
    if (updatingControls || session().busy()) {
        return;
    }
    SearchSession::Settings settings;
    settings.type.Width = widthBox->currentIndex() + 1;
    settings.type.Signed = signedBox->isChecked();
    settings.type.BigEndian = bigEndianBox->isChecked();
    settings.align = alignBox->currentData().toInt();
    settings.ranged = rangeBox->isChecked();
    settings.rangeStart = rangeStartEdit->text();
    settings.rangeEnd = rangeEndEdit->text();
    rangeStartEdit->setEnabled(rangeBox->isChecked());
    rangeEndEdit->setEnabled(rangeBox->isChecked());
    session().changeSettings(settings);
}

void SearchWindow::narrow(Test test)
{
    QLineEdit* box = test == Test::Values ? valueEdit : amountEdit;
    if (!session().applyStep(test, box->text(), againstFirstButton->isChecked())) {
        box->setFocus();
    }
}

void SearchWindow::removeSelectedState() { session().removeState(stateList->currentIndex().row()); }

void SearchWindow::moveSelectedState(int by)
{
    const int index = stateList->currentIndex().row();
    if (session().moveState(index, index + by)) {
        stateList->setCurrentItem(stateList->topLevelItem(index + by));
    }
}

void SearchWindow::copySelectedRows()
{
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : table->selectionModel()->selection()) {
        ranges.emplace_back(range.top(), range.bottom());
    }
    if (const auto text = session().copyRows(ranges)) {
        QGuiApplication::clipboard()->setText(*text);
    }
}

void SearchWindow::applyFilter()
{
    filterTimer->stop();
    session().filter(filterEdit->text());
}

// ---------------------------------------------------------------- window events

void SearchWindow::closeEvent(QCloseEvent* event)
{
    if (!session().closeSearch()) {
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
