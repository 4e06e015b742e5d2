/*
 * Lays out the list of states with its buttons and the watched-slot field, and redraws them from
 * the session. The panel holds no copy of the states: clicks and keys become calls on the session,
 * and showStates rebuilds the rows from it. The list's current row is what the remove and move
 * actions read, so row k has to stand for state k. enable reads that row as well, so it belongs
 * after showStates when both are called.
 */
#include "states_panel.h"

#include "path_field.h"
#include "search_session.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order matches the header labels set in the constructor. ColumnStatus has to stay last,
// because showStates sizes the columns up to and including it.
enum StateColumn { ColumnNumber, ColumnName, ColumnSize, ColumnReadAs, ColumnStatus };

} // namespace

StatesPanel::StatesPanel(SearchSession& searchSession, const QWidget& shownIn)
    : QGroupBox(tr("States, in the order they were saved")), session(searchSession), window(shownIn)
{
    auto* layout = new QVBoxLayout(this);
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
    connect(addButton, &QPushButton::clicked, this, [this] { session.chooseStates(); });
    connect(removeButton, &QPushButton::clicked, this, &StatesPanel::removeSelectedState);
    connect(upButton, &QPushButton::clicked, this, [this] { moveSelectedState(-1); });
    connect(downButton, &QPushButton::clicked, this, [this] { moveSelectedState(1); });

    auto* watchRow = new QHBoxLayout;
    auto* watchLabel = new QLabel(tr("Watched slot:"));
    watchField = new PathField;
    watchField->setPlaceholderText(tr("none: click to watch a quick-save file"));
    watchField->setToolTip(tr("Each time the emulator writes this file anew, it is added as a new state"));
    watchLabel->setBuddy(watchField);
    watchRow->addWidget(watchLabel);
    watchRow->addWidget(watchField, 1);
    layout->addLayout(watchRow);
    connect(watchField, &PathField::chooseRequested, this, [this] { session.chooseWatchFile(); });
    addListKeys();
}

void StatesPanel::addListKeys()
{
    // `slot` is generic because it takes both a member function and lambdas. The list owns the
    // action, so both go together.
    auto listKey = [this](const QKeySequence& keys, auto slot) {
        auto* made = new QAction(stateList);
        made->setShortcut(keys);
        // The key works only while the list itself has the focus, so Delete pressed in a text
        // field is not taken for a state.
        made->setShortcutContext(Qt::WidgetShortcut);
        connect(made, &QAction::triggered, this, slot);
        stateList->addAction(made);
    };
    listKey(QKeySequence::Delete, &StatesPanel::removeSelectedState);
    listKey(QKeySequence(Qt::ALT | Qt::Key_Up), [this] { moveSelectedState(-1); });
    listKey(QKeySequence(Qt::ALT | Qt::Key_Down), [this] { moveSelectedState(1); });
}

void StatesPanel::showStates()
{
    const std::size_t states = session.search().StateCount();
    // Read before clear(), which drops the current index. It is -1 when no row is current.
    const int selected = stateList->currentIndex().row();
    stateList->clear();
    for (std::size_t k = 0; k < states; ++k) {
        const SearchSession::StateRow row = session.stateRow(k);
        auto* item = new QTreeWidgetItem(stateList);
        item->setText(ColumnNumber, row.number);
        item->setText(ColumnName, row.name);
        item->setText(ColumnSize, row.size);
        item->setText(ColumnReadAs, row.readAs);
        item->setToolTip(ColumnName, row.path);
        item->setText(ColumnStatus, row.status);
        item->setToolTip(ColumnStatus, row.status);
        if (!row.warning.isEmpty()) {
            item->setIcon(ColumnNumber, window.style()->standardIcon(QStyle::SP_MessageBoxWarning));
            item->setToolTip(ColumnNumber, row.warning);
            item->setToolTip(ColumnSize, row.warning);
        }
    }
    // Every column as wide as what it shows, the status too: the list
    // scrolls sideways rather than cut it.
    for (int column = 0; column <= ColumnStatus; ++column) {
        stateList->resizeColumnToContents(column);
    }
    const int count = static_cast<int>(states);
    if (count > 0) {
        // With row 2 of three current and one state removed, clamp(2, 0, 1) picks row 1; -1
        // becomes row 0. An empty list is skipped because the upper bound would be -1, below the
        // lower one.
        stateList->setCurrentItem(stateList->topLevelItem(std::clamp(selected, 0, count - 1)));
    }
}

void StatesPanel::showWatch()
{
    watchField->setText(session.watchedPath());
    QPalette colours = watchField->palette();
    // The plain colour comes from the window, since the field's own palette may still hold the
    // green of an earlier call.
    colours.setColor(QPalette::Base, session.watching() ? QColor(214, 240, 214) : window.palette().color(QPalette::Base));
    watchField->setPalette(colours);
}

void StatesPanel::enable(bool idle, std::size_t states)
{
    // With three states, row 0 can only go down (1 < 3) and row 2 only up (3 < 3 fails). A row of
    // -1 turns off remove and both moves.
    const int selected = stateList->currentIndex().row();
    addButton->setEnabled(idle);
    watchField->setEnabled(idle);
    removeButton->setEnabled(idle && selected >= 0);
    upButton->setEnabled(idle && selected > 0);
    downButton->setEnabled(idle && selected >= 0 && selected + 1 < static_cast<int>(states));
}

void StatesPanel::removeSelectedState() { session.removeState(stateList->currentIndex().row()); }

void StatesPanel::moveSelectedState(int by)
{
    const int index = stateList->currentIndex().row();
    if (session.moveState(index, index + by)) {
        // The selection follows the state to its new row, so pressing again moves the same state
        // on. When the session refuses the move, the selection is left alone.
        stateList->setCurrentItem(stateList->topLevelItem(index + by));
    }
}
