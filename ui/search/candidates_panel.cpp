/*
 * Builds a filter line above a table of candidates and keeps both in step with the session, which
 * supplies the search and the table model. The typed text goes to session.filter(), after a pause
 * or at once, and the panel never picks the rows itself. Once the candidates or their order have
 * changed, showCandidates() or showOrder() has to be called to bring the sort arrow and the row
 * count up to date from the model.
 */
#include "candidates_panel.h"

#include "candidate_table_model.h"
#include "search_session.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor InvalidBackground(255, 208, 208);

} // namespace

// The timer has to exist before addFilterRow(), which connects to it, and the filter row is added
// first so that it lies above the table. The session and the window are kept by reference, so both
// must outlive the panel.
CandidatesPanel::CandidatesPanel(SearchSession& searchSession, const QWidget& shownIn)
    : QGroupBox(tr("Candidates")), session(searchSession), window(shownIn)
{
    filterTimer = new QTimer(this);
    filterTimer->setSingleShot(true);
    filterTimer->setInterval(400);
    connect(filterTimer, &QTimer::timeout, this, &CandidatesPanel::applyFilter);
    auto* layout = new QVBoxLayout(this);
    addFilterRow(layout);
    addTable(layout);
}

void CandidatesPanel::addFilterRow(QVBoxLayout* layout)
{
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
    // Each edit restarts the single-shot timer: keys at 0, 150 and 300 ms lead to one
    // applyFilter() at about 700 ms.
    connect(filterEdit, &QLineEdit::textEdited, filterTimer, qOverload<>(&QTimer::start));
    connect(filterEdit, &QLineEdit::returnPressed, this, &CandidatesPanel::applyFilter);
    // An emptied field is applied without the wait. textChanged also reports a text set by code,
    // for which textEdited stays silent.
    connect(filterEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) {
            applyFilter();
        }
    });
}

void CandidatesPanel::addTable(QVBoxLayout* layout)
{
    table = new QTableView;
    table->setModel(session.candidateModel());
    session.candidateModel()->setFixedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(window.fontMetrics().height() + 6);
    QHeaderView* header = table->horizontalHeader();
    header->setSortIndicatorShown(true);
    // Set before setSortingEnabled(true), which sorts at once by the indicator's column and
    // direction: the model is asked for column 0, ascending.
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setStretchLastSection(true);
    header->setSectionsClickable(true);
    // A long state name is cut short in its header; the tooltip has it all.
    header->setTextElideMode(Qt::ElideMiddle);
    header->setDefaultSectionSize(window.fontMetrics().horizontalAdvance(QLatin1Char('0')) * 14);
    table->setSortingEnabled(true);
    layout->addWidget(table);
    // A row's own actions, on the row clicked.
    rowMenu = new QMenu(table);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = table->indexAt(at);
        if (!index.isValid()) {
            return;
        }
        // A click outside the selection selects that row alone. A click inside it moves only the
        // current index, so a selection of several rows survives and currentCandidate() still
        // gives the row clicked.
        if (!table->selectionModel()->isRowSelected(index.row(), QModelIndex())) {
            table->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        } else {
            table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        rowMenu->popup(table->viewport()->mapToGlobal(at));
    });
}

void CandidatesPanel::showCandidates()
{
    const CandidateTableModel* model = session.candidateModel();
    syncSortIndicator();
    const auto& candidates = session.search().Candidates();
    // The candidates are null while every offset is one; the label is then empty rather than
    // showing a zero.
    shownLabel->setText(candidates ? tr("%1 shown").arg(SearchSession::number(static_cast<qint64>(model->shownCount())))
                                   : QString());
    if (model->addressColumn() >= 0) {
        // "WRAM bank 7 0xD000" and "palette 0x05000000" in full.
        const QFontMetrics fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        // Both texts have 18 characters, so 20 digits of the fixed font leave two to spare.
        table->horizontalHeader()->resizeSection(model->addressColumn(),
                                                 fixed.horizontalAdvance(QString(20, QLatin1Char('0'))));
    }
    if (model->typeColumn() >= 0) {
        // "u16le u16be s16le s16be" and a little more, so that the values
        // beside it stay in view; the whole list is in the cell's tool tip.
        table->horizontalHeader()->resizeSection(model->typeColumn(),
                                                 window.fontMetrics().horizontalAdvance(QString(26, QLatin1Char('0'))));
    }
}

void CandidatesPanel::showOrder(bool applied)
{
    // Done even when no new rows came, because a click on a header has already moved the arrow and
    // it must go back to the order the model really shows.
    syncSortIndicator();
    if (applied) {
        shownLabel->setText(
            tr("%1 shown").arg(SearchSession::number(static_cast<qint64>(session.candidateModel()->shownCount()))));
    }
}

void CandidatesPanel::syncSortIndicator()
{
    const CandidateTableModel* model = session.candidateModel();
    const auto [column, order] = model->typed() ? model->typedColumnOf(model->typedOrder()) : model->columnOf(model->order());
    QHeaderView* header = table->horizontalHeader();
    // With sorting enabled, the view answers a change of the indicator by sorting. Blocking the
    // header's signals keeps this update from asking for another sort.
    const QSignalBlocker blocker(header);
    header->setSortIndicator(column, order);
    header->viewport()->update();
}

int CandidatesPanel::currentCandidate() const
{
    const QModelIndex current = table->currentIndex();
    // The current index can rest on a row that is no longer selected, for example after Ctrl+click
    // has deselected it; that counts as no candidate.
    return current.isValid() && table->selectionModel()->isRowSelected(current.row(), QModelIndex()) ? current.row() : -1;
}

void CandidatesPanel::copySelectedRows()
{
    // Rows travel as inclusive spans, so rows 3 to 5 are the one pair (3, 5) however long the
    // selection is. If the session returns no text, the clipboard keeps what it had.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : table->selectionModel()->selection()) {
        ranges.emplace_back(range.top(), range.bottom());
    }
    if (const auto text = session.copyRows(ranges)) {
        QGuiApplication::clipboard()->setText(*text);
    }
}

void CandidatesPanel::applyFilter()
{
    // Return or an emptied field can get here while the timer still runs; stopping it avoids a
    // second call for the same text.
    filterTimer->stop();
    const bool valid = session.filter(filterEdit->text());
    filterEdit->setModified(false);
    filterEdit->setProperty("invalid", !valid);
    QPalette colours = filterEdit->palette();
    // The normal colour is taken from the window, since the field's own palette may still hold the
    // invalid one from the last call.
    colours.setColor(QPalette::Base, valid ? window.palette().color(QPalette::Base) : InvalidBackground);
    filterEdit->setPalette(colours);
    filterEdit->setToolTip(valid ? QString()
                                 : tr("\"%1\" is not a number: type an offset or a value, in decimal or with 0x in hex")
                                       .arg(filterEdit->text().trimmed()));
}
