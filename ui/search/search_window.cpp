#include "search_window.h"

#include "app_info.h"
#include "candidate_actions.h"
#include "candidate_table_model.h"
#include "neighbourhood_view.h"
#include "scan/progress_sink.h"
#include "scan/step_table.h"
#include "path_field.h"
#include "qt_user_dialogs.h"
#include "search_file.h"
#include "search_job.h"
#include "search_session.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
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

// The steps with a value, in the order of the box that chooses them.
const std::vector<const marvek::StepRow*>& ValuedSteps()
{
    static const std::vector<const marvek::StepRow*> steps = [] {
        std::vector<const marvek::StepRow*> valued;
        for (const marvek::StepRow& row : marvek::StepRows()) {
            if (row.TakesOperand()) {
                valued.push_back(&row);
            }
        }
        return valued;
    }();
    return steps;
}

// A text of the step table, translated in the window's context.
QString Translated(std::string_view text) { return QCoreApplication::translate("SearchWindow", text.data()); }

// The value widths of the width box, in its order.
constexpr auto& Widths = marvek::ValueType::Widths;

// The place of `width` in the width box.
int widthIndex(int width)
{
    const auto* at = std::find(Widths.begin(), Widths.end(), width);
    return at == Widths.end() ? 0 : static_cast<int>(at - Widths.begin());
}

// The width of the width box's entry `index`.
int widthAt(int index)
{
    return Widths[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(Widths.size()) - 1))];
}

// The kinds of value of the type box, in its order.
const marvek::ValueType::Kind Kinds[] = {marvek::ValueType::Kind::Integer, marvek::ValueType::Kind::Float,
                                         marvek::ValueType::Kind::Bcd};

const QColor InvalidBackground(255, 208, 208);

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

    buildMenus();
    listen();
    restoreLayout();
    refreshAll();
    // Undo and redo reach the window wherever the focus is, except in a box
    // that holds an edit not yet applied.
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        box->installEventFilter(this);
    }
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
    watchAction = action(file, tr("&Watch a file…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [this] {
        if (session().watching()) {
            session().stopWatching();
        } else {
            session().chooseWatchFile();
        }
    });
    file->addSeparator();
    openSearchAction = action(file, tr("&Open Search..."), QKeySequence::Open, [this] { session().chooseOpenSearch(); });
    saveSearchAction = action(file, tr("&Save Search"), QKeySequence::Save, [this] { session().saveSearchAgain(); });
    saveSearchAsAction =
        action(file, tr("Sa&ve Search As..."), standardOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)),
               [this] { session().chooseSaveSearch(); });
    file->addSeparator();
    exportAction =
        action(file, tr("&Export Candidates..."), QKeySequence(Qt::CTRL | Qt::Key_E), [this] { session().chooseExport(); });
    file->addSeparator();
    closeAction = action(file, tr("&Close"), QKeySequence::Close, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    copyAction = action(edit, tr("&Copy Rows"), QKeySequence::Copy, &SearchWindow::copySelectedRows);
    copyAddressAction =
        action(edit, tr("Copy &address"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &SearchWindow::copyAddress);
    writeCopyAction = action(edit, tr("&Write value into a copy…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P),
                             [this] { session().candidateActions()->chooseWriteCopy(currentCandidate()); });
    exportCheatAction = action(edit, tr("Export c&heat…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                               [this] { session().candidateActions()->chooseCheatExport(currentCandidate()); });
    rowMenu->addActions({copyAddressAction, writeCopyAction, exportCheatAction});
    // A greyed entry says why in its tool tip.
    edit->setToolTipsVisible(true);
    rowMenu->setToolTipsVisible(true);
    edit->addSeparator();
    undoAction = action(edit, tr("&Undo Step"), QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { session().undo(); });
    redoAction = action(edit, tr("&Redo Step"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { session().redo(); });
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
    everyOffsetAction = action(steps, tr("Start From E&very Offset"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                               [this] { session().startFromEveryOffset(); });
    steps->addSeparator();
    for (const marvek::StepRow& entry : marvek::StepRows()) {
        QAction* made = steps->addAction(Translated(entry.MenuText));
        // Qt's keys of digits and letters are their characters.
        made->setShortcut(QKeySequence((entry.AltKey ? Qt::CTRL | Qt::ALT : Qt::CTRL) | static_cast<Qt::Key>(entry.Key)));
        // A key held down runs one step, not one a repeat.
        made->setAutoRepeat(false);
        const Test test = entry.Test;
        const bool exact = entry.Exact;
        if (entry.TakesOperand()) {
            connect(made, &QAction::triggered, this, [this, row = &entry] {
                const auto& valued = ValuedSteps();
                valuedBox->setCurrentIndex(static_cast<int>(std::find(valued.begin(), valued.end(), row) - valued.begin()));
                narrowWithValue();
            });
        } else {
            connect(made, &QAction::triggered, this, [this, test] { narrow(test); });
        }
        SearchFile::Step named;
        named.test = test;
        named.exact = exact;
        made->setObjectName(QStringLiteral("narrow-") + SearchFile::testName(named));
    }
    steps->addSeparator();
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
    steps->addSeparator();
    cancelAction = action(steps, tr("Cance&l"), QKeySequence::Cancel, [this] { session().cancel(); });
}

QWidget* SearchWindow::buildStatesPanel()
{
    auto* box = new QGroupBox(tr("States, in the order they were saved"));
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(3);
    QMargins margins = layout->contentsMargins();
    margins.setBottom(margins.bottom() / 2);
    layout->setContentsMargins(margins);
    stateList = new QTreeWidget;
    stateList->setRootIsDecorated(false);
    stateList->setUniformRowHeights(true);
    stateList->setHeaderLabels({tr("#"), tr("State"), tr("Size"), tr("Read as"), tr("Status")});
    stateList->setSelectionMode(QAbstractItemView::SingleSelection);
    stateList->header()->setStretchLastSection(true);
    stateList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stateList->setToolTip(tr("Add states with Add or by dropping files on the window; the search keeps what it read"));

    layout->addWidget(stateList);

    auto* buttons = new QHBoxLayout;
    addButton = new QPushButton(tr("&Add..."));
    removeButton = new QPushButton(tr("&Remove"));
    upButton = new QPushButton(tr("Move &Up"));
    downButton = new QPushButton(tr("Move &Down"));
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

    auto* watchRow = new QHBoxLayout;
    auto* watchLabel = new QLabel(tr("Watched slot:"));
    watchField = new PathField;
    watchField->setPlaceholderText(tr("none: click to watch a quick-save file"));
    watchField->setToolTip(tr("Each time the emulator writes this file anew, it is added as a new state"));
    watchLabel->setBuddy(watchField);
    watchRow->addWidget(watchLabel);
    watchRow->addWidget(watchField, 1);
    layout->addLayout(watchRow);
    connect(watchField, &PathField::chooseRequested, this, [this] { session().chooseWatchFile(); });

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
    for (const int width : Widths) {
        widthBox->addItem(width == 1 ? tr("1 byte") : tr("%1 bytes").arg(width));
    }
    kindBox = new QComboBox;
    kindBox->addItems({tr("integer"), tr("float"), tr("BCD")});
    kindBox->setToolTip(tr("Integers of 1 to 4 or 8 bytes; IEEE 754 floats of 4 or 8 bytes; packed BCD, two "
                           "decimal digits a byte, of 1 to 4 bytes"));
    toleranceEdit = new QLineEdit;
    toleranceEdit->setPlaceholderText(tr("0"));
    toleranceEdit->setToolTip(tr("Floats within this of each other count as equal; \"increased\" means by more "
                                 "than it"));
    signedBox = new QCheckBox(tr("Si&gned"));
    bigEndianBox = new QCheckBox(tr("&Big-endian"));
    alignBox = new QComboBox;
    alignBox->addItem(tr("any offset"), 1);
    for (int align : {2, 4, 8}) {
        alignBox->addItem(tr("multiples of %1").arg(align), align);
    }
    rangeBox = new QCheckBox(tr("Only offsets fr&om"));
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
    auto* kindLabel = new QLabel(tr("&Type:"));
    kindLabel->setBuddy(kindBox);
    auto* toleranceLabel = new QLabel(tr("Toleran&ce:"));
    toleranceLabel->setBuddy(toleranceEdit);
    grid->addWidget(kindLabel, 1, 0);
    grid->addWidget(kindBox, 1, 1);
    grid->addWidget(toleranceLabel, 1, 2);
    grid->addWidget(toleranceEdit, 1, 3);
    grid->addWidget(alignLabel, 2, 0);
    grid->addWidget(alignBox, 2, 1);
    auto* range = new QHBoxLayout;
    range->addWidget(rangeBox);
    range->addWidget(rangeStartEdit, 1);
    range->addWidget(new QLabel(tr("to")));
    range->addWidget(rangeEndEdit, 1);
    grid->addLayout(range, 3, 0, 1, 4);
    regionLabel = new QLabel(tr("Me&mory regions:"));
    regionButton = new QPushButton;
    regionButton->setToolTip(tr("Limit the search to regions of the states' memory layout"));
    regionMenu = new QMenu(regionButton);
    regionButton->setMenu(regionMenu);
    regionMenu->installEventFilter(this);
    connect(regionMenu, &QMenu::aboutToHide, this, &SearchWindow::regionMenuClosed);
    regionLabel->setBuddy(regionButton);
    // Shown once states with a known layout are in the search.
    regionLabel->hide();
    regionButton->hide();
    grid->addWidget(regionLabel, 2, 2);
    grid->addWidget(regionButton, 2, 3, Qt::AlignLeft);
    regionButton->setMinimumWidth(alignBox->sizeHint().width());
    grid->setColumnStretch(3, 1);

    connect(widthBox, &QComboBox::currentIndexChanged, this, &SearchWindow::settingsEdited);
    connect(kindBox, &QComboBox::currentIndexChanged, this, [this] {
        // A width the kind has not: the nearest it has.
        const auto kind = Kinds[std::clamp(kindBox->currentIndex(), 0, 2)];
        const int width = widthAt(widthBox->currentIndex());
        if (!updatingControls && kind != marvek::ValueType::Kind::Integer) {
            updatingControls = true;
            signedBox->setChecked(false);
            if (!marvek::ValueType::KindHasWidth(kind, width)) {
                widthBox->setCurrentIndex(widthIndex(marvek::ValueType::NearestWidth(kind, width)));
            }
            updatingControls = false;
        }
        settingsEdited();
    });
    connect(toleranceEdit, &QLineEdit::editingFinished, this, &SearchWindow::settingsEdited);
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
    auto* pairRow = new QHBoxLayout;
    auto* pairLabel = new QLabel(tr("Com&pare state"));
    baseBox = new QComboBox;
    stateBox = new QComboBox;
    pairLabel->setBuddy(baseBox);
    baseBox->setToolTip(tr("The earlier state of the step"));
    stateBox->setToolTip(tr("The state the step narrows"));
    pairRow->addWidget(pairLabel);
    pairRow->addWidget(baseBox);
    pairRow->addWidget(new QLabel(QStringLiteral("\u2192")));
    pairRow->addWidget(new QLabel(tr("state")));
    pairRow->addWidget(stateBox);
    pairRow->addStretch(1);
    layout->addLayout(pairRow);
    connect(baseBox, &QComboBox::activated, this, &SearchWindow::pairEdited);
    connect(stateBox, &QComboBox::activated, this, &SearchWindow::pairEdited);

    auto* grid = new QGridLayout;
    int column = 0;
    for (const marvek::StepRow& row : marvek::StepRows()) {
        if (row.ButtonText.empty()) {
            continue;
        }
        auto* button = new QPushButton(Translated(row.ButtonText));
        button->setToolTip(Translated(row.ButtonTip));
        grid->addWidget(button, 0, column++);
        const Test chosen = row.Test;
        connect(button, &QPushButton::clicked, this, [this, chosen] { narrow(chosen); });
        stepButtons.push_back({chosen, button});
    }
    changedButton = stepButton(Test::Differ);
    unchangedButton = stepButton(Test::Unchanged);
    increasedButton = stepButton(Test::Increased);
    decreasedButton = stepButton(Test::Decreased);
    notIncreasedButton = stepButton(Test::NotIncreased);
    notDecreasedButton = stepButton(Test::NotDecreased);
    auto* valuedRow = new QHBoxLayout;
    auto* valuedLabel = new QLabel(tr("Wit&h a value:"));
    valuedBox = new QComboBox;
    for (const marvek::StepRow* entry : ValuedSteps()) {
        valuedBox->addItem(Translated(entry->ValuedText));
    }
    valuedLabel->setBuddy(valuedBox);
    beforeEdit = new QLineEdit;
    beforeEdit->setPlaceholderText(tr("V1"));
    beforeEdit->setToolTip(tr("The value the earlier state holds, in decimal or with 0x in hex"));
    valueEdit = new QLineEdit(QStringLiteral("1"));
    valueEdit->setToolTip(tr("N, V or V2, in decimal or with 0x in hex; Enter applies the step"));
    applyButton = new QPushButton(tr("Appl&y"));
    valuedRow->addWidget(valuedLabel);
    valuedRow->addWidget(valuedBox);
    valuedRow->addWidget(beforeEdit, 1);
    valuedRow->addWidget(valueEdit, 1);
    valuedRow->addWidget(applyButton);
    grid->addLayout(valuedRow, 1, 0, 1, 6);
    layout->addLayout(grid);
    connect(valuedBox, &QComboBox::currentIndexChanged, this, &SearchWindow::valuedChanged);
    connect(applyButton, &QPushButton::clicked, this, &SearchWindow::narrowWithValue);
    connect(valueEdit, &QLineEdit::returnPressed, this, &SearchWindow::narrowWithValue);
    connect(beforeEdit, &QLineEdit::returnPressed, this, &SearchWindow::narrowWithValue);

    auto* watchRow = new QHBoxLayout;
    auto* watchLabel = new QLabel(tr("Each &new watched state:"));
    watchStepBox = new QComboBox;
    watchStepBox->addItems({tr("only added"), tr("then changed"), tr("then unchanged"), tr("then increased"),
                            tr("then decreased")});
    watchStepBox->setToolTip(tr("The step each new state of the watched slot applies against the one before "
                                "(Ctrl+Alt+0 to Ctrl+Alt+4)"));
    watchLabel->setBuddy(watchStepBox);
    watchRow->addWidget(watchLabel);
    watchRow->addWidget(watchStepBox);
    watchRow->addStretch(1);
    layout->addLayout(watchRow);
    connect(watchStepBox, &QComboBox::activated, this, [this](int index) {
        static const std::optional<Test> tests[] = {std::nullopt, Test::Differ, Test::Unchanged, Test::Increased,
                                                    Test::Decreased};
        session().setWatchStep(tests[std::clamp(index, 0, 4)]);
    });

    auto* start = new QHBoxLayout;
    startLabel = new QLabel(tr("Starts from:"));
    startField = new PathField;
    startField->setPlaceholderText(tr("every offset: click to start from a report"));
    startField->setToolTip(tr("The offsets of an earlier report of this tool; click to choose one"));
    startLabel->setBuddy(startField);
    everyOffsetButton = new QPushButton(tr("Every Offset"));
    everyOffsetButton->setToolTip(tr("Start from every offset of the states"));
    start->addWidget(startLabel);
    start->addWidget(startField, 1);
    start->addWidget(everyOffsetButton);
    layout->addLayout(start);
    connect(startField, &PathField::chooseRequested, this, [this] { session().chooseStartReport(); });
    connect(everyOffsetButton, &QPushButton::clicked, this, [this] { session().startFromEveryOffset(); });
    valuedChanged();
    return box;
}

QWidget* SearchWindow::buildHistoryPanel()
{
    auto* box = new QGroupBox(tr("History"));
    auto* layout = new QVBoxLayout(box);
    historyList = new QListWidget;
    historyList->setToolTip(tr("Double-click a step to go back to the candidates it left; the later steps stay for "
                               "redo until a new step"));
    // Two lines at least: the states list above it comes first.
    historyList->setMinimumHeight(2 * (fontMetrics().height() + 2) + 2 * historyList->frameWidth());
    layout->addWidget(historyList);
    undoToButton = new QPushButton(tr("Go Bac&k to the Selected Step"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(undoToButton);
    layout->addLayout(buttons);
    connect(undoToButton, &QPushButton::clicked, this, [this] { historyActivated(historyList->currentRow()); });
    connect(historyList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { historyActivated(historyList->row(item)); });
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
    session().candidateModel()->setFixedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = table->horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setStretchLastSection(true);
    header->setSectionsClickable(true);
    // A long state name is cut short in its header; the tooltip has it all.
    header->setTextElideMode(Qt::ElideMiddle);
    header->setDefaultSectionSize(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14);
    table->setSortingEnabled(true);
    layout->addWidget(table);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &SearchWindow::showNeighbourhood);
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &SearchWindow::refreshControls);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SearchWindow::refreshControls);
    // A row's own actions, on the row clicked.
    rowMenu = new QMenu(table);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table->indexAt(at);
        if (!index.isValid()) {
            return;
        }
        if (!table->selectionModel()->isRowSelected(index.row(), QModelIndex())) {
            table->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        rowMenu->popup(table->viewport()->mapToGlobal(at));
    });
    return box;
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
        refreshStates();
        showPair();
        refreshControls();
    });
    connect(s, &SearchSession::settingsChanged, this, [this] {
        showSettings();
        showRegions();
        refreshControls();
    });
    connect(s, &SearchSession::historyChanged, this, [this] {
        refreshHistory();
        refreshControls();
    });
    connect(s, &SearchSession::candidatesChanged, this, [this] {
        showCandidates();
        showRegions();
        refreshControls();
    });
    connect(s, &SearchSession::pairChanged, this, &SearchWindow::showPair);
    connect(s, &SearchSession::watchChanged, this, &SearchWindow::showWatch);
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
    showPair();
    showWatch();
    showRegions();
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
        item->setToolTip(ColumnStatus, row.status);
        if (!row.warning.isEmpty()) {
            item->setIcon(ColumnNumber, style()->standardIcon(QStyle::SP_MessageBoxWarning));
            item->setToolTip(ColumnNumber, row.warning);
            item->setToolTip(ColumnSize, row.warning);
        }
    }
    // Every column as wide as what it shows, the status too: the list
    // scrolls sideways rather than cut it.
    for (int column = 0; column <= ColumnStatus; ++column) {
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
    widthBox->setCurrentIndex(widthIndex(type.Width));
    kindBox->setCurrentIndex(type.IsFloat() ? 1 : type.IsBcd() ? 2 : 0);
    signedBox->setChecked(type.Signed);
    toleranceEdit->setText(search.Settings().Tolerance != 0 ? QString::number(search.Settings().Tolerance, 'g', 17)
                                                             : QString());
    toleranceEdit->setModified(false);
    bigEndianBox->setChecked(type.BigEndian);
    alignBox->setCurrentIndex(std::max(0, alignBox->findData(search.Align())));
    rangeBox->setChecked(search.HasRange());
    rangeStartEdit->setText(search.HasRange() ? QString::number(search.RangeFirst()) : QString());
    rangeEndEdit->setText(search.HasRange() ? QString::number(search.RangeLast()) : QString());
    rangeStartEdit->setModified(false);
    rangeEndEdit->setModified(false);
    const auto& start = search.StartOffsets();
    startField->setText(start ? QString::fromStdString(search.StartReport()) : QString());
    updatingControls = false;
}

void SearchWindow::refreshHistory()
{
    const StateSearch& search = session().search();
    historyList->clear();
    historyList->addItems(session().history());
    historyList->item(0)->setToolTip(search.StartOffsets() ? QString::fromStdString(search.StartReport()) : QString());
    const int current = historyList->count() - 1;
    for (const QString& undone : session().undoneHistory()) {
        auto* item = new QListWidgetItem(undone, historyList);
        item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        item->setToolTip(tr("Undone: double-click to bring it back with the steps before it"));
    }
    historyList->setCurrentRow(current);
}

void SearchWindow::showCandidates()
{
    const CandidateTableModel* model = session().candidateModel();
    syncSortIndicator();
    const auto& candidates = session().search().Candidates();
    shownLabel->setText(candidates ? tr("%1 shown").arg(SearchSession::number(static_cast<qint64>(model->shownCount())))
                                   : QString());
    if (model->addressColumn() >= 0) {
        // "WRAM bank 7 0xD000" and "palette 0x05000000" in full.
        const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        table->horizontalHeader()->resizeSection(model->addressColumn(),
                                                 fixed.horizontalAdvance(QString(20, QLatin1Char('0'))));
    }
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
    syncSortIndicator();
    if (applied) {
        shownLabel->setText(
            tr("%1 shown").arg(SearchSession::number(static_cast<qint64>(session().candidateModel()->shownCount()))));
        neighbourhood->clear();
    }
}

void SearchWindow::showPair()
{
    const StateSearch& search = session().search();
    const auto pair = session().stepPair();
    const QSignalBlocker blockBase(baseBox);
    const QSignalBlocker blockState(stateBox);
    baseBox->clear();
    stateBox->clear();
    for (std::size_t k = 0; k < search.StateCount(); ++k) {
        const QString entry = QString::number(k + 1);
        baseBox->addItem(entry);
        stateBox->addItem(entry);
        baseBox->setItemData(static_cast<int>(k), QString::fromStdString(search.State(k).Name()), Qt::ToolTipRole);
        stateBox->setItemData(static_cast<int>(k), QString::fromStdString(search.State(k).Name()), Qt::ToolTipRole);
    }
    if (pair) {
        baseBox->setCurrentIndex(static_cast<int>(pair->first));
        stateBox->setCurrentIndex(static_cast<int>(pair->second));
    }
}

void SearchWindow::showWatch()
{
    const bool watching = session().watching();
    watchField->setText(session().watchedPath());
    watchAction->setText(watching ? tr("Stop &Watching %1").arg(QFileInfo(session().watchedPath()).fileName())
                                  : tr("&Watch a file…"));
    const auto test = session().watchStep();
    static const std::optional<Test> tests[] = {std::nullopt, Test::Differ, Test::Unchanged, Test::Increased,
                                                Test::Decreased};
    for (int k = 0; k < 5; ++k) {
        if (tests[k] == test) {
            watchStepBox->setCurrentIndex(k);
            watchStepGroup->actions().at(k)->setChecked(true);
        }
    }
    QPalette colours = watchField->palette();
    colours.setColor(QPalette::Base, watching ? QColor(214, 240, 214) : palette().color(QPalette::Base));
    watchField->setPalette(colours);
}

void SearchWindow::showRegions()
{
    const auto& layout = session().layout();
    const QStringList& chosen = session().regions();
    // Regions still chosen when the states that had them are gone stay in
    // sight, so that they can be let go.
    regionLabel->setVisible(layout.has_value() || !chosen.isEmpty());
    regionButton->setVisible(layout.has_value() || !chosen.isEmpty());
    regionButton->setText(chosen.isEmpty() ? tr("all") : chosen.join(QStringLiteral(", ")));
    QStringList names;
    for (const std::string& region : layout ? layout->RegionNames() : std::vector<std::string>()) {
        names << QString::fromStdString(region);
    }
    // The entries stay while the layout does (one of them may be what
    // asked for this): only their checks change.
    const QList<QAction*> entries = regionMenu->actions();
    if (!names.isEmpty() && entries.size() == names.size() + 2) {
        entries[0]->setChecked(chosen.isEmpty());
        bool same = true;
        for (qsizetype k = 0; k < names.size(); ++k) {
            same = same && entries[k + 2]->text() == names[k];
            entries[k + 2]->setChecked(chosen.contains(names[k]));
        }
        if (same) {
            return;
        }
    }
    regionMenu->clear();
    if (!layout && chosen.isEmpty()) {
        return;
    }
    // The boxes are ticked while the menu is open (a click, or Space); the
    // choice reaches the session once it closes.
    QAction* all = regionMenu->addAction(tr("All regions"));
    all->setCheckable(true);
    all->setChecked(chosen.isEmpty());
    connect(all, &QAction::toggled, this, [this](bool on) {
        const QList<QAction*> boxes = regionMenu->actions();
        for (qsizetype k = 2; on && k < boxes.size(); ++k) {
            boxes[k]->setChecked(false);
        }
    });
    regionMenu->addSeparator();
    for (const QString& name : names) {
        QAction* made = regionMenu->addAction(name);
        made->setCheckable(true);
        made->setChecked(chosen.contains(name));
        connect(made, &QAction::toggled, this, [this](bool) {
            QStringList ticked = tickedRegions();
            regionMenu->actions().front()->setChecked(ticked.isEmpty());
        });
    }
}

QStringList SearchWindow::tickedRegions() const
{
    QStringList ticked;
    const QList<QAction*> boxes = regionMenu->actions();
    for (qsizetype k = 2; k < boxes.size(); ++k) {
        if (boxes[k]->isChecked()) {
            ticked << boxes[k]->text();
        }
    }
    return ticked;
}

void SearchWindow::regionMenuClosed()
{
    if (regionChoiceDropped) {
        regionChoiceDropped = false;
        showRegions();
        return;
    }
    // A click closes the menu before it ticks its box, and the menu is made
    // again after a choice: the choice is read, and reaches the session,
    // once the menu is done with.
    QTimer::singleShot(0, this, [this] {
        const QStringList wanted = tickedRegions();
        if (wanted != session().regions()) {
            session().chooseRegions(wanted);
        }
        showRegions();
    });
}

bool SearchWindow::regionMenuKey(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Space:
        if (QAction* box = regionMenu->activeAction(); box != nullptr && box->isCheckable()) {
            box->setChecked(!box->isChecked() || box == regionMenu->actions().front());
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        regionMenu->hide();
        return true;
    case Qt::Key_Escape:
        regionChoiceDropped = true;
        regionMenu->hide();
        return true;
    default:
        return false;
    }
}

void SearchWindow::refreshControls()
{
    const StateSearch& search = session().search();
    const bool idle = !session().busy();
    const std::size_t states = search.StateCount();
    const int selected = stateList->currentIndex().row();
    const auto& candidates = search.Candidates();
    const bool haveCandidates = candidates && !candidates->IsEmpty();
    addButton->setEnabled(idle);
    addStatesAction->setEnabled(idle);
    watchAction->setEnabled(idle || session().watching());
    watchField->setEnabled(idle);
    removeButton->setEnabled(idle && selected >= 0);
    upButton->setEnabled(idle && selected > 0);
    downButton->setEnabled(idle && selected >= 0 && selected + 1 < static_cast<int>(states));
    for (QWidget* control : std::initializer_list<QWidget*>{widthBox, kindBox, signedBox, bigEndianBox, alignBox, rangeBox}) {
        control->setEnabled(idle);
    }
    signedBox->setEnabled(idle && search.Type().IsInteger());
    toleranceEdit->setEnabled(idle && search.Type().IsFloat());
    rangeStartEdit->setEnabled(idle && rangeBox->isChecked());
    rangeEndEdit->setEnabled(idle && rangeBox->isChecked());
    const bool canStep = idle && states >= 2;
    for (QWidget* control : std::initializer_list<QWidget*>{changedButton, unchangedButton, increasedButton,
                                                              decreasedButton, notIncreasedButton, notDecreasedButton,
                                                              applyButton, baseBox, stateBox}) {
        control->setEnabled(canStep);
    }
    for (QAction* made : menuBar()->findChildren<QAction*>()) {
        if (made->objectName().startsWith(QLatin1String("narrow-"))) {
            made->setEnabled(canStep);
        }
    }
    startField->setEnabled(idle);
    startReportAction->setEnabled(idle);
    everyOffsetButton->setEnabled(idle && search.StartOffsets() != nullptr);
    everyOffsetAction->setEnabled(idle && search.StartOffsets() != nullptr);
    const bool steps = !search.Steps().empty();
    undoAction->setEnabled(idle && steps);
    redoAction->setEnabled(idle && session().canRedo());
    undoToAction->setEnabled(idle && steps);
    const int row = historyList->currentRow();
    undoToButton->setEnabled(idle && row >= 0 && row != static_cast<int>(search.Steps().size()));
    openSearchAction->setEnabled(idle);
    saveSearchAction->setEnabled(idle);
    saveSearchAsAction->setEnabled(idle);
    exportAction->setEnabled(idle && haveCandidates);
    regionButton->setEnabled(idle);
    const CandidateActions* actions = session().candidateActions();
    const int candidate = currentCandidate();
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
    // The bar is empty whenever no job runs.
    progressBar->setValue(0);
    cancelButton->setVisible(running);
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
    settings.type.Width = widthAt(widthBox->currentIndex());
    settings.type.Number = Kinds[std::clamp(kindBox->currentIndex(), 0, 2)];
    settings.type.Signed = signedBox->isChecked() && settings.type.IsInteger();
    settings.tolerance = toleranceEdit->text();
    toleranceEdit->setModified(false);
    settings.type.BigEndian = bigEndianBox->isChecked();
    settings.align = alignBox->currentData().toInt();
    settings.ranged = rangeBox->isChecked();
    settings.rangeStart = rangeStartEdit->text();
    settings.rangeEnd = rangeEndEdit->text();
    rangeStartEdit->setEnabled(rangeBox->isChecked());
    rangeEndEdit->setEnabled(rangeBox->isChecked());
    rangeStartEdit->setModified(false);
    rangeEndEdit->setModified(false);
    session().changeSettings(settings);
}

void SearchWindow::pairEdited()
{
    const int base = baseBox->currentIndex();
    const int state = stateBox->currentIndex();
    if (base < 0 || state < 0 || !session().choosePair(static_cast<std::size_t>(base), static_cast<std::size_t>(state))) {
        showPair();
        statusLabel->setText(tr("A step compares two different states."));
    }
}

QPushButton* SearchWindow::stepButton(Test test) const
{
    for (const auto& [tested, button] : stepButtons) {
        if (tested == test) {
            return button;
        }
    }
    return nullptr;
}

void SearchWindow::narrow(Test test)
{
    session().applyStep(test);
}

void SearchWindow::narrowWithValue()
{
    const int index = std::clamp(valuedBox->currentIndex(), 0, static_cast<int>(ValuedSteps().size()) - 1);
    const marvek::StepRow& entry = *ValuedSteps()[static_cast<std::size_t>(index)];
    if (session().applyStep(entry.Test, valueEdit->text(), beforeEdit->text(), entry.Exact)) {
        valueEdit->setModified(false);
        beforeEdit->setModified(false);
    } else {
        (entry.Exact && beforeEdit->text().trimmed().isEmpty() ? beforeEdit : valueEdit)->setFocus();
    }
}

void SearchWindow::valuedChanged()
{
    const int index = std::clamp(valuedBox->currentIndex(), 0, static_cast<int>(ValuedSteps().size()) - 1);
    const marvek::StepRow& entry = *ValuedSteps()[static_cast<std::size_t>(index)];
    const bool between = entry.Takes == marvek::StepOperand::Bounds;
    beforeEdit->setVisible(entry.TakesBefore());
    beforeEdit->setPlaceholderText(between ? tr("LOW") : tr("V1"));
    const bool amount = entry.Takes == marvek::StepOperand::Amount;
    valueEdit->setPlaceholderText(amount ? tr("N") : between ? tr("HIGH") : entry.Exact ? tr("V2") : tr("V"));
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

int SearchWindow::currentCandidate() const
{
    const QModelIndex current = table->currentIndex();
    return current.isValid() && table->selectionModel()->isRowSelected(current.row(), QModelIndex()) ? current.row() : -1;
}

void SearchWindow::copyAddress()
{
    if (const auto text = session().candidateActions()->copyAddress(currentCandidate())) {
        QGuiApplication::clipboard()->setText(*text);
    }
}

void SearchWindow::applyFilter()
{
    filterTimer->stop();
    const bool valid = session().filter(filterEdit->text());
    filterEdit->setModified(false);
    filterEdit->setProperty("invalid", !valid);
    QPalette colours = filterEdit->palette();
    colours.setColor(QPalette::Base, valid ? palette().color(QPalette::Base) : InvalidBackground);
    filterEdit->setPalette(colours);
    filterEdit->setToolTip(valid ? QString()
                                 : tr("\"%1\" is not a number: type an offset or a value, in decimal or with 0x in hex")
                                       .arg(filterEdit->text().trimmed()));
}

void SearchWindow::historyActivated(int row)
{
    const int done = static_cast<int>(session().search().Steps().size());
    if (row < 0) {
        return;
    }
    if (row < done) {
        session().undoTo(row);
    } else if (row > done) {
        session().redoTo(row);
    }
}

// ---------------------------------------------------------------- window events

bool SearchWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == regionMenu && event->type() == QEvent::KeyPress &&
        regionMenuKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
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
