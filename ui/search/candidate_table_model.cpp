#include "candidate_table_model.h"

#include "report/value_text.h"

#include <charconv>
#include <cmath>

#include <algorithm>
#include <climits>

using marvek::CandidateOrder;

CandidateTableModel::CandidateTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void CandidateTableModel::reset(const marvek::StateSearch& search, const marvek::MemoryLayout* shownLayout)
{
    beginResetModel();
    layout.reset();
    if (shownLayout != nullptr) {
        layout = *shownLayout;
    }
    const marvek::StateSearch::Snapshot snapshot = search.Snap();
    candidates = snapshot.Candidates;
    rows.reset();
    current = CandidateOrder::Request();
    type = snapshot.Settings.Type;
    states.clear();
    pageCaches.clear();
    for (std::size_t k = 0; k < snapshot.States.size(); ++k) {
        const auto& state = snapshot.States[k];
        StateColumn column;
        column.state = state;
        column.title = QStringLiteral("%1: %2").arg(k + 1).arg(QString::fromStdString(state->Name()));
        states.push_back(column);
        pageCaches.emplace_back(state->Content().Descriptor());
    }
    const std::size_t count = snapshot.States.size();
    pair = snapshot.Pair ? *snapshot.Pair : std::make_pair(count >= 2 ? count - 2 : 0, count >= 1 ? count - 1 : 0);
    hexDigits = 8;
    if (candidates && !candidates->IsEmpty()) {
        const int digits = static_cast<int>(QString::number(candidates->Back(), 16).size());
        hexDigits = std::max(hexDigits, digits);
    }
    cachedRow = -1;
    endResetModel();
}

void CandidateTableModel::applyOrder(const CandidateOrder::Request& request, std::shared_ptr<const marvek::RowList> newRows)
{
    beginResetModel();
    current = request;
    rows = std::move(newRows);
    cachedRow = -1;
    endResetModel();
}

std::optional<CandidateOrder::Request> CandidateTableModel::requestFor(int column, Qt::SortOrder order,
                                                                       std::optional<std::int64_t> filter) const
{
    CandidateOrder::Request request;
    request.Descending = order == Qt::DescendingOrder;
    request.Filter = filter;
    if (column == addressColumn()) {
        return std::nullopt;
    }
    if (column == 0 || column == 1) {
        request.SortKey = CandidateOrder::Key::Offset;
    } else if (column >= firstStateColumn() && column < firstStateColumn() + static_cast<int>(states.size())) {
        request.SortKey = CandidateOrder::Key::Value;
        request.State = static_cast<std::size_t>(column - firstStateColumn());
    } else if (column == differenceColumn() && column >= 0) {
        request.SortKey = CandidateOrder::Key::Difference;
    } else {
        return std::nullopt;
    }
    return request;
}

std::pair<int, Qt::SortOrder> CandidateTableModel::columnOf(const CandidateOrder::Request& request) const
{
    const Qt::SortOrder order = request.Descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    switch (request.SortKey) {
    case CandidateOrder::Key::Value: return {firstStateColumn() + static_cast<int>(request.State), order};
    case CandidateOrder::Key::Difference: return {differenceColumn(), order};
    case CandidateOrder::Key::Offset: break;
    }
    return {0, order};
}

std::size_t CandidateTableModel::shownCount() const { return rows ? rows->size() : candidateCount(); }

std::size_t CandidateTableModel::indexAt(int row) const
{
    return rows ? (*rows)[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
}

std::int64_t CandidateTableModel::offsetAt(int row) const { return candidates->At(indexAt(row)); }

const std::vector<std::uint64_t>& CandidateTableModel::rowValues(int row) const
{
    if (row != cachedRow) {
        const std::int64_t offset = offsetAt(row);
        cachedValues.assign(states.size(), 0);
        cachedFailed.assign(states.size(), false);
        for (std::size_t k = 0; k < states.size(); ++k) {
            unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            const auto width = static_cast<std::size_t>(type.Width);
            cachedFailed[k] = pageCaches[k].Read(offset, bytes, width) < 0;
            cachedValues[k] = type.Read(bytes);
        }
        cachedRow = row;
    }
    return cachedValues;
}

std::uint64_t CandidateTableModel::valueAt(int row, std::size_t state) const { return rowValues(row).at(state); }

QString CandidateTableModel::changeText(std::uint64_t before, std::uint64_t after) const
{
    if (!type.Comparable(before) || !type.Comparable(after)) {
        return QString();
    }
    char text[marvek::ValueText::MaxChars + 2] = {};
    if (type.IsFloat()) {
        const double change = type.Real(after) - type.Real(before);
        const auto end = std::to_chars(text + 1, text + sizeof text, change).ptr;
        text[0] = '+';
        const bool sign = change > 0 || std::isnan(change);
        return QString::fromLatin1(sign ? text : text + 1, static_cast<int>(end - (sign ? text : text + 1)));
    }
    // Integers and BCD: the difference of the values' keys, which may need
    // 65 bits.
    const std::uint64_t a = type.Key(after);
    const std::uint64_t b = type.Key(before);
    if (a == b) {
        return QStringLiteral("0");
    }
    return (a > b ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(a > b ? a - b : b - a);
}

QString CandidateTableModel::addressText(int row) const
{
    if (!layout) {
        return {};
    }
    const std::string text = layout->AddressText(static_cast<std::uint64_t>(offsetAt(row)));
    return text.empty() ? tr("no region") : QString::fromStdString(text);
}

int CandidateTableModel::differenceColumn() const
{
    return states.size() >= 2 ? firstStateColumn() + static_cast<int>(states.size()) : -1;
}

std::vector<marvek::PageCache*> CandidateTableModel::caches()
{
    std::vector<marvek::PageCache*> out;
    for (std::size_t k = 0; k < states.size(); ++k) {
        out.push_back(&pageCaches[k]);
    }
    return out;
}

int CandidateTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    return static_cast<int>(std::min<std::size_t>(shownCount(), INT_MAX));
}

int CandidateTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    return firstStateColumn() + static_cast<int>(states.size()) + (states.size() >= 2 ? 1 : 0);
}

QString CandidateTableModel::cellText(int row, int column) const
{
    if (column == 0) {
        return QStringLiteral("0x") + QString::number(offsetAt(row), 16).toUpper().rightJustified(hexDigits, QLatin1Char('0'));
    }
    if (column == 1) {
        return QString::number(offsetAt(row));
    }
    if (column == addressColumn()) {
        return addressText(row);
    }
    const std::vector<std::uint64_t>& values = rowValues(row);
    if (column == differenceColumn()) {
        const auto [base, newer] = pair;
        if (cachedFailed[newer] || cachedFailed[base]) {
            return QStringLiteral("?");
        }
        return changeText(values[base], values[newer]);
    }
    const auto state = static_cast<std::size_t>(column - firstStateColumn());
    return cachedFailed[state] ? QStringLiteral("?")
                               : QString::fromStdString(marvek::ValueText::Text(type, values[state]));
}

QVariant CandidateTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case Qt::FontRole:
        if (index.column() == 0 || index.column() == addressColumn()) {
            return fixedFont;
        }
        return {};
    case Qt::ToolTipRole: {
        const int state = index.column() - firstStateColumn();
        if (state >= 0 && state < static_cast<int>(states.size())) {
            rowValues(index.row());
            const auto k = static_cast<std::size_t>(state);
            if (cachedFailed[k]) {
                return QString::fromStdString(pageCaches[k].Error());
            }
        }
        return {};
    }
    default: return {};
    }
}

QVariant CandidateTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) {
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    }
    const int stateIndex = section - firstStateColumn();
    const bool isState = stateIndex >= 0 && stateIndex < static_cast<int>(states.size());
    if (role == Qt::DisplayRole) {
        if (section == 0) {
            return tr("Offset (hex)");
        }
        if (section == 1) {
            return tr("Offset");
        }
        if (section == addressColumn()) {
            return tr("Address");
        }
        if (isState) {
            return states[static_cast<std::size_t>(stateIndex)].title;
        }
        if (section == differenceColumn()) {
            return tr("Difference %1 \u2192 %2").arg(pair.first + 1).arg(pair.second + 1);
        }
    }
    if (role == Qt::ToolTipRole) {
        if (section == addressColumn()) {
            return tr("Where the offset lies in the console's memory (%1)").arg(QString::fromStdString(layout->Name()));
        }
        if (isState) {
            const auto& column = states[static_cast<std::size_t>(stateIndex)];
            return QStringLiteral("%1\n%2").arg(column.title, QString::fromStdString(column.state->Path()));
        }
        if (section == differenceColumn()) {
            return tr("The value in state %1 less the value in state %2").arg(pair.second + 1).arg(pair.first + 1);
        }
    }
    return {};
}

void CandidateTableModel::sort(int column, Qt::SortOrder order) { emit sortRequested(column, order); }

QString CandidateTableModel::rowText(int row) const
{
    QStringList cells;
    for (int column = 0; column < columnCount(); ++column) {
        cells << cellText(row, column);
    }
    return cells.join(QLatin1Char('\t'));
}

QString CandidateTableModel::headerText() const
{
    QStringList cells;
    for (int column = 0; column < columnCount(); ++column) {
        cells << headerData(column, Qt::Horizontal).toString();
    }
    return cells.join(QLatin1Char('\t'));
}
