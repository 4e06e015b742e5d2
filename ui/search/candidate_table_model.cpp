/*
 * Presents the candidates of a search as a Qt table of offsets, types, one value column per state
 * and a difference. reset() takes a snapshot of the search; after that a row number goes through
 * indexAt() to a candidate and through offsetAt() to an offset, whose bytes are read from the
 * states' page caches when a cell asks for them. One row's values, types and read failures are
 * kept at a time, so anything that changes what a row number means must also set cachedRow to -1.
 * Sorting is only requested here: a finished order comes back through applyOrder() or
 * applyTypedOrder().
 */
#include "candidate_table_model.h"

#include "report/value_text.h"

#include <charconv>
#include <cmath>

#include <algorithm>
#include <climits>

using marvek::CandidateOrder;

CandidateTableModel::CandidateTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Rebuilds everything from one snapshot, so candidates, settings, states and pair belong together.
// Any order or filter applied before is dropped, and its owner has to apply it again. A null
// `shownLayout` leaves the table without addresses; otherwise the layout is copied, so the
// caller's need not outlive the call.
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
    settings = snapshot.Settings;
    typedSearch = settings.Typed();
    // Only a search over several types has rowsOfPairs: there one row gathers the candidates that
    // share an offset. In a plain search it is null and each candidate is a row.
    rowsOfPairs = typedSearch ? TypedRows::Of(candidates, settings) : nullptr;
    typedShown.reset();
    typedCurrent = TypedOrder::Request();
    // Matches the state after a reset, where no row list is set and the rows stand in their own
    // order.
    typedCurrent.SortKey = TypedOrder::Key::Offset;
    states.clear();
    pageCaches.clear();
    for (std::size_t k = 0; k < snapshot.States.size(); ++k) {
        const auto& state = snapshot.States[k];
        StateColumn column;
        column.state = state;
        column.title = QStringLiteral("%1: %2").arg(k + 1).arg(QString::fromStdString(state->Name()));
        states.push_back(column);
        // Caches are added in the order of `states`, so index k means the same state in both, in
        // cachedFailed and in the cached values.
        pageCaches.emplace_back(state->Content().Descriptor());
    }
    const std::size_t count = snapshot.States.size();
    // Without a chosen pair the two newest states are compared: with 4 states that is (2, 3),
    // counted from 0. With one state or none it falls back to (0, 0), which is harmless to the
    // table because differenceColumn() is then -1.
    pair = snapshot.Pair ? *snapshot.Pair : std::make_pair(count >= 2 ? count - 2 : 0, count >= 1 ? count - 1 : 0);
    hexDigits = 8;
    if (candidates && !candidates->IsEmpty()) {
        // In a typed search a candidate is not an offset itself, so OffsetOf() has to extract it
        // before the digits are counted.
        const std::int64_t last = typedSearch ? settings.OffsetOf(candidates->Back()) : candidates->Back();
        const int digits = static_cast<int>(QString::number(last, 16).size());
        // The width only grows beyond 8: a last offset of 0x21A4C has 5 digits and is shown as
        // 0x00021A4C, while 0x123456789 widens the column to 9.
        hexDigits = std::max(hexDigits, digits);
    }
    cachedRow = -1;
    endResetModel();
}

// Installs the result of a plain search's ordering. Each entry of `newRows` is an index into the
// candidates; a null list shows them all in their own order. It is a full model reset, so views
// lose their selection and persistent indexes.
void CandidateTableModel::applyOrder(const CandidateOrder::Request& request, std::shared_ptr<const marvek::RowList> newRows)
{
    beginResetModel();
    current = request;
    rows = std::move(newRows);
    // The same row number may now stand for another candidate, so the kept values must not be
    // served again.
    cachedRow = -1;
    endResetModel();
}

// The counterpart of applyOrder() for a typed search: the entries index rowsOfPairs, not the
// candidates, because a row may hold several of them.
void CandidateTableModel::applyTypedOrder(const TypedOrder::Request& request,
                                          std::shared_ptr<const std::vector<std::uint32_t>> newRows)
{
    beginResetModel();
    typedCurrent = request;
    typedShown = std::move(newRows);
    cachedRow = -1;
    endResetModel();
}

// Turns a clicked column into an order for a typed search. The type column is handled first
// because requestFor() refuses it; every other column is translated from the plain request, and
// one that cannot be sorted gives nothing.
std::optional<TypedOrder::Request> CandidateTableModel::typedRequestFor(int column, Qt::SortOrder order,
                                                                       std::optional<std::int64_t> filter) const
{
    TypedOrder::Request request;
    request.Filter = filter;
    if (column == typeColumn()) {
        // The ranking, best first: the other way round lists the best last.
        request.SortKey = TypedOrder::Key::Ranking;
        request.Descending = order == Qt::DescendingOrder;
        return request;
    }
    const auto plain = requestFor(column, order, filter);
    if (!plain) {
        return std::nullopt;
    }
    request.Descending = plain->Descending;
    request.State = plain->State;
    request.SortKey = plain->SortKey == CandidateOrder::Key::Value        ? TypedOrder::Key::Value
                      : plain->SortKey == CandidateOrder::Key::Difference ? TypedOrder::Key::Difference
                                                                          : TypedOrder::Key::Offset;
    return request;
}

// The way back from a request to the header's sort mark. With firstStateColumn() at 4, a Value
// request for state 1 gives column 5. Offset orders always give column 0, even when the decimal
// column was clicked.
std::pair<int, Qt::SortOrder> CandidateTableModel::typedColumnOf(const TypedOrder::Request& request) const
{
    const Qt::SortOrder order = request.Descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    switch (request.SortKey) {
    case TypedOrder::Key::Ranking: return {typeColumn(), order};
    case TypedOrder::Key::Value: return {firstStateColumn() + static_cast<int>(request.State), order};
    case TypedOrder::Key::Difference: return {differenceColumn(), order};
    case TypedOrder::Key::Offset: break;
    }
    return {0, order};
}

std::optional<CandidateOrder::Request> CandidateTableModel::requestFor(int column, Qt::SortOrder order,
                                                                       std::optional<std::int64_t> filter) const
{
    CandidateOrder::Request request;
    request.Descending = order == Qt::DescendingOrder;
    request.Filter = filter;
    // Addresses have no sort key here, and types have one only in a typed search, through
    // typedRequestFor().
    if (column == addressColumn() || column == typeColumn()) {
        return std::nullopt;
    }
    if (column == 0 || column == 1) {
        request.SortKey = CandidateOrder::Key::Offset;
    } else if (column >= firstStateColumn() && column < firstStateColumn() + static_cast<int>(states.size())) {
        request.SortKey = CandidateOrder::Key::Value;
        // The state is the column's distance from the first state column, so the first one gives
        // state 0.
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

// A row list, when set, decides the count, even when its filter left it empty. Without one, all
// rows count, and a typed search without rowsOfPairs has none.
std::size_t CandidateTableModel::shownCount() const
{
    if (typedSearch) {
        return typedShown ? typedShown->size() : rowsOfPairs ? rowsOfPairs->size() : 0;
    }
    return rows ? rows->size() : candidateCount();
}

// `row` must lie below shownCount(); nothing is checked here. Without a row list the row is the
// index itself.
std::size_t CandidateTableModel::indexAt(int row) const
{
    if (typedSearch) {
        return typedShown ? (*typedShown)[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
    }
    return rows ? (*rows)[static_cast<std::size_t>(row)] : static_cast<std::size_t>(row);
}

std::int64_t CandidateTableModel::offsetAt(int row) const
{
    return typedSearch ? rowsOfPairs->offset(indexAt(row)) : candidates->At(indexAt(row));
}

std::vector<marvek::ValueType> CandidateTableModel::rowTypes(int row) const
{
    if (!typedSearch) {
        return {type};
    }
    rowValues(row);
    return cachedTypes;
}

// The type whose values the state columns show: the search's own, or the first in the row's
// ranking. The reference may point into the row cache, so it holds only until another row is
// loaded.
const marvek::ValueType& CandidateTableModel::shownType(int row) const
{
    if (!typedSearch) {
        return type;
    }
    rowValues(row);
    return cachedTypes.front();
}

// Reads past the row cache, for types other than the shown one. The zeroed buffer gives Read()
// defined bytes beyond the type's width, which must not exceed 8.
std::uint64_t CandidateTableModel::valueAt(int row, std::size_t state, const marvek::ValueType& as) const
{
    unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    pageCaches.at(state).Read(offsetAt(row), bytes, static_cast<std::size_t>(as.Width));
    return as.Read(bytes);
}

// Loads the row into cachedValues, cachedTypes and cachedFailed unless it is there already, so
// painting a row's cells reads the states once. Callers that use cachedTypes or cachedFailed must
// call this first. The returned reference is overwritten when another row is asked for.
const std::vector<std::uint64_t>& CandidateTableModel::rowValues(int row) const
{
    if (row != cachedRow && typedSearch) {
        // Each of the row's types read in every state: the first in the
        // ranking's order is shown.
        cachedFailed.assign(states.size(), false);
        const auto read = [this](std::int64_t at, const marvek::ValueType& as) {
            std::vector<std::uint64_t> values(states.size(), 0);
            for (std::size_t k = 0; k < states.size(); ++k) {
                unsigned char bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
                // The read stands before the "or" so that it runs for every type, even after a
                // failure. One failed width therefore marks the state as failed for the whole row.
                cachedFailed[k] = pageCaches[k].Read(at, bytes, static_cast<std::size_t>(as.Width)) < 0 || cachedFailed[k];
                values[k] = as.Read(bytes);
            }
            return values;
        };
        const auto pairs = rowsOfPairs->rowPairs(indexAt(row), read);
        cachedTypes = TypedRows::TypeOrder(pairs);
        for (const auto& pair : pairs) {
            // The pairs need not come in ranking order, so the values to show are found by the
            // type that TypeOrder() put first.
            if (pair.Type == cachedTypes.front()) {
                cachedValues = pair.Values;
            }
        }
        // Setting this also skips the plain branch below, which would overwrite the values using
        // the search's single type.
        cachedRow = row;
    }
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

// The signed change from `before` to `after`, or an empty text when either value cannot be
// compared.
QString CandidateTableModel::changeText(const marvek::ValueType& type, std::uint64_t before, std::uint64_t after) const
{
    if (!type.Comparable(before) || !type.Comparable(after)) {
        return QString();
    }
    char text[marvek::ValueText::MaxChars + 2] = {};
    if (type.IsFloat()) {
        const double change = type.Real(after) - type.Real(before);
        // The digits start at the second character, leaving the first for a plus sign. to_chars
        // writes a minus itself, so a change of 1.5 gives "+1.5", -1.5 stays "-1.5" and 0 gets no
        // sign.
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
    // The smaller key is always taken from the larger, so the unsigned subtraction cannot wrap,
    // and the sign is carried by the text. Keys 10 before and 3 after give "-7".
    return (a > b ? QStringLiteral("+") : QStringLiteral("-")) + QString::number(a > b ? a - b : b - a);
}

QString CandidateTableModel::typesTip(int row) const
{
    // Each type with its values from the first state to the newest.
    QStringList lines;
    for (const marvek::ValueType& each : rowTypes(row)) {
        QStringList values;
        for (std::size_t k = 0; k < states.size(); ++k) {
            values << QString::fromStdString(marvek::ValueText::Text(each, valueAt(row, k, each)));
        }
        lines << QStringLiteral("%1: %2").arg(QString::fromStdString(each.ShortName()), values.join(QStringLiteral(", ")));
    }
    return lines.join(QLatin1Char('\n'));
}

QString CandidateTableModel::addressText(int row) const
{
    if (!layout) {
        return {};
    }
    const std::string text = layout->AddressText(static_cast<std::uint64_t>(offsetAt(row)));
    return text.empty() ? tr("no region") : QString::fromStdString(text);
}

// It follows the last state column and exists only with two states or more; columnCount() must use
// the same condition.
int CandidateTableModel::differenceColumn() const
{
    return states.size() >= 2 ? firstStateColumn() + static_cast<int>(states.size()) : -1;
}

// Pointers to the model's own caches, in state order. They are valid only until the next reset(),
// which clears the caches.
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
    // Qt counts rows in int, so a longer list is cut off at INT_MAX rows.
    return static_cast<int>(std::min<std::size_t>(shownCount(), INT_MAX));
}

int CandidateTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid()) {
        return 0;
    }
    return firstStateColumn() + static_cast<int>(states.size()) + (states.size() >= 2 ? 1 : 0);
}

// The text of one cell, also used for copying. Offsets and addresses are answered before
// rowValues(), so in a plain search those columns read nothing from the states.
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
    if (column == typeColumn()) {
        QStringList names;
        for (const marvek::ValueType& each : rowTypes(row)) {
            names << QString::fromStdString(each.ShortName());
        }
        return names.join(QLatin1Char(' '));
    }
    const std::vector<std::uint64_t>& values = rowValues(row);
    if (column == differenceColumn()) {
        const auto [base, newer] = pair;
        // A failed read leaves no real value behind, so a difference with either side missing is
        // shown as "?" and not as a number.
        if (cachedFailed[newer] || cachedFailed[base]) {
            return QStringLiteral("?");
        }
        return changeText(shownType(row), values[base], values[newer]);
    }
    const auto state = static_cast<std::size_t>(column - firstStateColumn());
    return cachedFailed[state] ? QStringLiteral("?")
                               : QString::fromStdString(marvek::ValueText::Text(shownType(row), values[state]));
}

QVariant CandidateTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: return cellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment((index.column() == typeColumn() ? Qt::AlignLeft : Qt::AlignRight) |
                                                 Qt::AlignVCenter));
    case Qt::FontRole:
        if (index.column() == 0 || index.column() == addressColumn()) {
            return fixedFont;
        }
        return {};
    case Qt::ToolTipRole: {
        if (index.column() == typeColumn()) {
            return typesTip(index.row());
        }
        const int state = index.column() - firstStateColumn();
        if (state >= 0 && state < static_cast<int>(states.size())) {
            // Brings cachedFailed up to date for this row; it may still describe the row painted
            // last.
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
        if (section == typeColumn()) {
            return tr("Type");
        }
        if (isState) {
            return states[static_cast<std::size_t>(stateIndex)].title;
        }
        if (section == differenceColumn()) {
            // The pair counts states from 0 and the titles from 1: (0, 2) reads as 1 → 3.
            return tr("Difference %1 \u2192 %2").arg(pair.first + 1).arg(pair.second + 1);
        }
    }
    if (role == Qt::ToolTipRole) {
        if (section == addressColumn()) {
            return tr("Where the offset lies in the console's memory (%1)").arg(QString::fromStdString(layout->Name()));
        }
        if (section == typeColumn()) {
            return tr("The types that fit the offset, in the order to try them; the values are the first one's. "
                      "Sorted by it, the rows are ranked, the likeliest first");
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

// Leaves the rows as they are: the new order shows only once a row list is applied.
void CandidateTableModel::sort(int column, Qt::SortOrder order) { emit sortRequested(column, order); }

// The cells joined by tabs in column order, the same order as headerText(), so a header line and
// copied rows line up when pasted into a spreadsheet.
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
