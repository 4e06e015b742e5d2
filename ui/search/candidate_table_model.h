#pragma once

#include "search/candidate_order.h"
#include "io/page_cache.h"
#include "layout/memory_layout.h"
#include "search/state_search.h"
#include "typed_order.h"
#include "typed_rows.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The candidates of a search as a table: the offset in hex and in decimal,
// where it lies in the console's memory when the states' layout is known
// ("EWRAM 0x02000A4C"), the value in each state and the difference between the two states of the
// current step (the last two before the first step). It holds only the
// offsets (shared with the search) and, when sorted or
// filtered, a 32-bit index a row; the values of a row are read from the
// states when the view asks for it, through a few cached pages per state.
// Sorting runs elsewhere: sort() asks for it with sortRequested, and
// applyOrder() shows the result.
//
// A search over several types shows a row an offset, its (offset, type)
// pairs together: a Type column after the offsets and the address lists the
// row's types in the order the ranking tries them, and the values are those
// of the row's first type. Its rows are ranked as marvek-scan ranks them
// unless another column is sorted (TypedOrder).
class CandidateTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CandidateTableModel(QObject* parent = nullptr);

    // Shows the search's candidates now, in offset order (none while every
    // offset is a candidate). Call it after every change of the search.
    // With a `layout`, an Address column follows the offsets.
    void reset(const marvek::StateSearch& search, const marvek::MemoryLayout* layout = nullptr);
    // Shows the rows of a finished sort or filter of the same candidates.
    void applyOrder(const marvek::CandidateOrder::Request& request, std::shared_ptr<const marvek::RowList> rows);
    const marvek::CandidateOrder::Request& order() const { return current; }
    // The order a click on a column's header asks for, keeping `filter`;
    // nothing for a column that cannot be sorted.
    std::optional<marvek::CandidateOrder::Request> requestFor(int column, Qt::SortOrder order,
                                                              std::optional<std::int64_t> filter) const;
    // The column and direction that show a request (for the header).
    std::pair<int, Qt::SortOrder> columnOf(const marvek::CandidateOrder::Request& request) const;

    // A search over several types: its rows, null otherwise (and while
    // every offset is a candidate).
    bool typed() const { return typedSearch; }
    const std::shared_ptr<const TypedRows>& typedRows() const { return rowsOfPairs; }
    // Shows the rows of a finished order of a typed search.
    void applyTypedOrder(const TypedOrder::Request& request, std::shared_ptr<const std::vector<std::uint32_t>> rows);
    const TypedOrder::Request& typedOrder() const { return typedCurrent; }
    std::optional<TypedOrder::Request> typedRequestFor(int column, Qt::SortOrder order,
                                                       std::optional<std::int64_t> filter) const;
    std::pair<int, Qt::SortOrder> typedColumnOf(const TypedOrder::Request& request) const;
    // The Type column; -1 unless the search is over several types.
    int typeColumn() const { return typedSearch ? (layout ? 3 : 2) : -1; }
    // The types of a row in the order to try them (its first one's values
    // are shown); the search's one type otherwise.
    std::vector<marvek::ValueType> rowTypes(int row) const;
    // The value of a row in a state as `type` reads it.
    std::uint64_t valueAt(int row, std::size_t state, const marvek::ValueType& as) const;

    std::size_t candidateCount() const { return candidates ? candidates->Count() : 0; }
    // The states the difference column compares: base, then newer.
    std::pair<std::size_t, std::size_t> differencePair() const { return pair; }
    std::size_t shownCount() const;
    std::int64_t offsetAt(int row) const;
    // The value of a row's candidate in a state, as the scans read it.
    // The raw bits of the value (see marvek::ValueType).
    std::uint64_t valueAt(int row, std::size_t state) const;
    std::size_t stateCount() const { return states.size(); }
    // The Address column; -1 when the states have no known layout.
    int addressColumn() const { return layout ? 2 : -1; }
    int firstStateColumn() const { return (layout ? 3 : 2) + (typedSearch ? 1 : 0); }
    // Where a row's candidate lies: "EWRAM 0x02000A4C", "no region", or
    // empty without a layout.
    QString addressText(int row) const;
    // The difference column; -1 with fewer than two states.
    int differenceColumn() const;
    // Each state's page cache (null for one that cannot be read), for the
    // view of the bytes around a candidate.
    std::vector<marvek::PageCache*> caches();
    const marvek::ValueType& valueType() const { return type; }
    // The font of the offset and address columns, a QFont of fixed width
    // that the window gives: fonts belong to the GUI, which this model
    // leaves out. Until one is given those columns take the view's font.
    void setFixedFont(const QVariant& font) { fixedFont = font; }

    // A row, and the column titles, as tab-separated text for the clipboard.
    QString rowText(int row) const;
    QString headerText() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    void sortRequested(int column, Qt::SortOrder order);

private:
    struct StateColumn {
        std::shared_ptr<marvek::SearchState> state;
        QString title;
    };
    std::size_t indexAt(int row) const;
    const std::vector<std::uint64_t>& rowValues(int row) const;
    // "+3", "-1.5", "0"; empty where a value is none (a NaN, a BCD byte above 99).
    QString changeText(const marvek::ValueType& type, std::uint64_t before, std::uint64_t after) const;
    // "u16le: 100, 99, 98": each of a row's types with its values.
    QString typesTip(int row) const;
    // The type the values of a row are shown in.
    const marvek::ValueType& shownType(int row) const;
    QString cellText(int row, int column) const;

    marvek::CandidateSet::Shared candidates;
    std::pair<std::size_t, std::size_t> pair{0, 1};
    std::shared_ptr<const marvek::RowList> rows;
    marvek::CandidateOrder::Request current;
    marvek::ValueType type;
    std::optional<marvek::MemoryLayout> layout;
    std::vector<StateColumn> states;
    int hexDigits = 8;
    QVariant fixedFont;
    mutable std::vector<marvek::PageCache> pageCaches;
    mutable int cachedRow = -1;
    mutable std::vector<std::uint64_t> cachedValues;
    mutable std::vector<bool> cachedFailed;
    bool typedSearch = false;
    marvek::SearchSettings settings;
    std::shared_ptr<const TypedRows> rowsOfPairs;
    std::shared_ptr<const std::vector<std::uint32_t>> typedShown;
    TypedOrder::Request typedCurrent;
    mutable std::vector<marvek::ValueType> cachedTypes;
};
