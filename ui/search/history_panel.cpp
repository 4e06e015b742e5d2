/*
 * Lists the start, the steps taken and the undone steps in one column, so that a row number says
 * how many steps are in force there. The button and a double-click both end in historyActivated(),
 * which turns the row into an undo or a redo by the session. The list is rebuilt only by
 * showHistory().
 */
#include "history_panel.h"

#include "search_session.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

HistoryPanel::HistoryPanel(SearchSession& searchSession, const QWidget& shownIn)
    : QGroupBox(tr("History")), session(searchSession), window(shownIn)
{
    auto* layout = new QVBoxLayout(this);
    historyList = new QListWidget;
    historyList->setToolTip(tr("Double-click a step to go back to the candidates it left; the later steps stay for "
                               "redo until a new step"));
    // Two lines at least: the states list above it comes first.
    historyList->setMinimumHeight(2 * (window.fontMetrics().height() + 2) + 2 * historyList->frameWidth());
    layout->addWidget(historyList);
    undoToButton = new QPushButton(tr("Go Bac&k to the Selected Step"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(undoToButton);
    layout->addLayout(buttons);
    connect(undoToButton, &QPushButton::clicked, this, [this] { historyActivated(historyList->currentRow()); });
    connect(historyList, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { historyActivated(historyList->row(item)); });
}

void HistoryPanel::showHistory()
{
    const marvek::StateSearch& search = session.search();
    historyList->clear();
    historyList->addItems(session.history());
    // Row 0 is the start of the search, so history() must give at least that row.
    historyList->item(0)->setToolTip(search.StartOffsets() ? QString::fromStdString(search.StartReport()) : QString());
    // Taken before the undone steps are appended, so it is the last step in force.
    const int current = historyList->count() - 1;
    for (const QString& undone : session.undoneHistory()) {
        auto* item = new QListWidgetItem(undone, historyList);
        item->setForeground(window.palette().color(QPalette::Disabled, QPalette::Text));
        item->setToolTip(tr("Undone: double-click to bring it back with the steps before it"));
    }
    historyList->setCurrentRow(current);
}

void HistoryPanel::enable(bool idle)
{
    const int row = historyList->currentRow();
    // The row equal to the number of steps is where the search already stands. The result depends
    // on the selected row, so it goes stale when the selection moves.
    undoToButton->setEnabled(idle && row >= 0 && row != static_cast<int>(session.search().Steps().size()));
}

void HistoryPanel::historyActivated(int row)
{
    const int done = static_cast<int>(session.search().Steps().size());
    if (row < 0) {
        return;
    }
    // With 3 steps taken and 2 undone, row 1 undoes to step 1, row 5 redoes up to step 5, and row
    // 3 does nothing.
    if (row < done) {
        session.undoTo(row);
    } else if (row > done) {
        session.redoTo(row);
    }
}
