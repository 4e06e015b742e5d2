/*
 * Builds the controls for narrowing from the step table and passes what the user does on to the
 * session. A click becomes a call with a Test, typed values travel as plain text, and the show
 * methods write the session's state back into the boxes. Steps are found by position: an index of
 * valuedBox counts in ValuedSteps, one of watchStepBox in WatchSteps, so each box must be filled
 * in the order of its list. The constructor adds the rows first, since valuedChanged works on the
 * fields that addStepRows creates.
 */
#include "steps_panel.h"

#include "path_field.h"
#include "scan/step_table.h"
#include "search_session.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

using Test = marvek::MatchRule::Test;

namespace {

// The steps with a value, in the order of the box that chooses them.
const std::vector<const marvek::StepRow*>& ValuedSteps()
{
    // Filled once, on the first call, with pointers into the step table. The table's rows must
    // therefore stay at the same addresses for as long as the program uses this list.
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

// The steps of the watched states' box, in its order.
const std::optional<Test> WatchSteps[] = {std::nullopt, Test::Differ, Test::Unchanged, Test::Increased, Test::Decreased};

} // namespace

StepsPanel::StepsPanel(SearchSession& searchSession) : QGroupBox(tr("Narrow the candidates")), session(searchSession)
{
    auto* layout = new QVBoxLayout(this);
    addPairRow(layout);
    addStepRows(layout);
    addWatchRow(layout);
    addStartRow(layout);
    // The box got its first item before its signal was connected, so the value fields have to be
    // fitted to that step by hand here.
    valuedChanged();
}

void StepsPanel::addPairRow(QVBoxLayout* layout)
{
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
    // activated comes only from the user's choice, so a pair that showPair sets by code does not
    // return as an edit.
    connect(baseBox, &QComboBox::activated, this, &StepsPanel::pairEdited);
    connect(stateBox, &QComboBox::activated, this, &StepsPanel::pairEdited);
}

void StepsPanel::addStepRows(QVBoxLayout* layout)
{
    auto* grid = new QGridLayout;
    int column = 0;
    for (const marvek::StepRow& row : marvek::StepRows()) {
        // A step without a button text takes no grid column, as `column` advances only when a
        // button is added.
        if (row.ButtonText.empty()) {
            continue;
        }
        auto* button = new QPushButton(Translated(row.ButtonText));
        button->setToolTip(Translated(row.ButtonTip));
        grid->addWidget(button, 0, column++);
        // Copied so that the click handler keeps the test itself and no reference to the loop's
        // row.
        const Test chosen = row.Test;
        connect(button, &QPushButton::clicked, this, [this, chosen] { session.applyStep(chosen); });
        stepButtons.push_back({chosen, button});
    }
    // The lookups need the finished stepButtons. enable() uses all six pointers without a null
    // check, so the table must keep a button text for each of these tests.
    changedButton = stepButton(Test::Differ);
    unchangedButton = stepButton(Test::Unchanged);
    increasedButton = stepButton(Test::Increased);
    decreasedButton = stepButton(Test::Decreased);
    notIncreasedButton = stepButton(Test::NotIncreased);
    notDecreasedButton = stepButton(Test::NotDecreased);
    auto* valuedRow = new QHBoxLayout;
    auto* valuedLabel = new QLabel(tr("Wit&h a value:"));
    valuedBox = new QComboBox;
    // Filled in the order of ValuedSteps, so that the box's index finds the step again.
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
    // currentIndexChanged rather than activated, because narrowWith chooses the step by code and
    // the value fields must follow then too.
    connect(valuedBox, &QComboBox::currentIndexChanged, this, &StepsPanel::valuedChanged);
    connect(applyButton, &QPushButton::clicked, this, &StepsPanel::narrowWithValue);
    connect(valueEdit, &QLineEdit::returnPressed, this, &StepsPanel::narrowWithValue);
    connect(beforeEdit, &QLineEdit::returnPressed, this, &StepsPanel::narrowWithValue);
}

void StepsPanel::addWatchRow(QVBoxLayout* layout)
{
    auto* watchRow = new QHBoxLayout;
    auto* watchLabel = new QLabel(tr("Each &new watched state:"));
    watchStepBox = new QComboBox;
    // The texts stand in the order of WatchSteps: index 0 means no step, index 2 is
    // Test::Unchanged. A new entry has to go into both, and the bounds 4 and 5 used with them must
    // grow.
    watchStepBox->addItems({tr("only added"), tr("then changed"), tr("then unchanged"), tr("then increased"),
                            tr("then decreased")});
    watchStepBox->setToolTip(tr("The step each new state of the watched slot applies against the one before "
                                "(Ctrl+Alt+0 to Ctrl+Alt+4)"));
    watchLabel->setBuddy(watchStepBox);
    watchRow->addWidget(watchLabel);
    watchRow->addWidget(watchStepBox);
    watchRow->addStretch(1);
    layout->addLayout(watchRow);
    // Only the user's choice reaches the session, so showWatchStep can set the box without sending
    // the step back.
    connect(watchStepBox, &QComboBox::activated, this,
            [this](int index) { session.setWatchStep(WatchSteps[std::clamp(index, 0, 4)]); });
}

void StepsPanel::addStartRow(QVBoxLayout* layout)
{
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
    connect(startField, &PathField::chooseRequested, this, [this] { session.chooseStartReport(); });
    connect(everyOffsetButton, &QPushButton::clicked, this, [this] { session.startFromEveryOffset(); });
}

void StepsPanel::showPair()
{
    const marvek::StateSearch& search = session.search();
    const auto pair = session.stepPair();
    // Clearing and refilling moves the current index through -1 and 0. The blockers keep these
    // changes silent until the method returns.
    const QSignalBlocker blockBase(baseBox);
    const QSignalBlocker blockState(stateBox);
    baseBox->clear();
    stateBox->clear();
    for (std::size_t k = 0; k < search.StateCount(); ++k) {
        // The boxes count from 1 and the session from 0: the item at index 0 reads "1".
        const QString entry = QString::number(k + 1);
        baseBox->addItem(entry);
        stateBox->addItem(entry);
        baseBox->setItemData(static_cast<int>(k), QString::fromStdString(search.State(k).Name()), Qt::ToolTipRole);
        stateBox->setItemData(static_cast<int>(k), QString::fromStdString(search.State(k).Name()), Qt::ToolTipRole);
    }
    // Without a pair, both boxes stay on the first item, which the refill made current.
    if (pair) {
        baseBox->setCurrentIndex(static_cast<int>(pair->first));
        stateBox->setCurrentIndex(static_cast<int>(pair->second));
    }
}

void StepsPanel::showStart()
{
    const marvek::StateSearch& search = session.search();
    // Without start offsets the text is emptied, which brings back the placeholder about every
    // offset.
    startField->setText(search.StartOffsets() ? QString::fromStdString(search.StartReport()) : QString());
}

int StepsPanel::showWatchStep(const std::optional<Test>& test)
{
    for (int k = 0; k < 5; ++k) {
        if (WatchSteps[k] == test) {
            watchStepBox->setCurrentIndex(k);
            return k;
        }
    }
    // No entry matched, and the box still shows its former choice.
    return -1;
}

void StepsPanel::enable(bool idle, bool canStep)
{
    // The list type is spelled out because the pointers are of different widget classes. The value
    // fields are not in it, so they can be filled in before a step can be applied.
    for (QWidget* control : std::initializer_list<QWidget*>{changedButton, unchangedButton, increasedButton,
                                                              decreasedButton, notIncreasedButton, notDecreasedButton,
                                                              applyButton, baseBox, stateBox}) {
        control->setEnabled(canStep);
    }
    startField->setEnabled(idle);
    // The button has something to undo only while the search is limited to start offsets.
    everyOffsetButton->setEnabled(idle && session.search().StartOffsets() != nullptr);
}

void StepsPanel::pairEdited()
{
    const int base = baseBox->currentIndex();
    const int state = stateBox->currentIndex();
    // The sign checks come before the casts, which would turn -1 into a huge index. After a
    // refusal showPair puts the session's own pair back into the boxes.
    if (base < 0 || state < 0 || !session.choosePair(static_cast<std::size_t>(base), static_cast<std::size_t>(state))) {
        showPair();
        emit said(tr("A step compares two different states."));
    }
}

QPushButton* StepsPanel::stepButton(Test test) const
{
    for (const auto& [tested, button] : stepButtons) {
        if (tested == test) {
            return button;
        }
    }
    return nullptr;
}

void StepsPanel::narrowWith(const marvek::StepRow& row)
{
    const auto& valued = ValuedSteps();
    // The search compares addresses, so `row` must be an element of the step table that takes an
    // operand; a copy of one would not be found. If the index changes, valuedChanged refits the
    // fields before the step is applied.
    valuedBox->setCurrentIndex(static_cast<int>(std::find(valued.begin(), valued.end(), &row) - valued.begin()));
    narrowWithValue();
}

void StepsPanel::narrowWithValue()
{
    // An index of -1, when nothing is chosen, falls back to the first step. The clamp needs at
    // least one step with a value in the table.
    const int index = std::clamp(valuedBox->currentIndex(), 0, static_cast<int>(ValuedSteps().size()) - 1);
    const marvek::StepRow& entry = *ValuedSteps()[static_cast<std::size_t>(index)];
    // On success the modified flags are cleared, so they tell whether a value was edited since it
    // was last applied. On failure the focus goes to V1 if an exact step finds it blank, and
    // otherwise to the value field.
    if (session.applyStep(entry.Test, valueEdit->text(), beforeEdit->text(), entry.Exact)) {
        valueEdit->setModified(false);
        beforeEdit->setModified(false);
    } else {
        (entry.Exact && beforeEdit->text().trimmed().isEmpty() ? beforeEdit : valueEdit)->setFocus();
    }
}

void StepsPanel::valuedChanged()
{
    const int index = std::clamp(valuedBox->currentIndex(), 0, static_cast<int>(ValuedSteps().size()) - 1);
    const marvek::StepRow& entry = *ValuedSteps()[static_cast<std::size_t>(index)];
    const bool between = entry.Takes == marvek::StepOperand::Bounds;
    // Hiding the field keeps its text, and narrowWithValue still passes that text along.
    beforeEdit->setVisible(entry.TakesBefore());
    beforeEdit->setPlaceholderText(between ? tr("LOW") : tr("V1"));
    const bool amount = entry.Takes == marvek::StepOperand::Amount;
    // The first match decides: an amount shows N, bounds show HIGH beside LOW, an exact step shows
    // V2 beside V1, and the rest show V.
    valueEdit->setPlaceholderText(amount ? tr("N") : between ? tr("HIGH") : entry.Exact ? tr("V2") : tr("V"));
}
