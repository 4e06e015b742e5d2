/*
 * Works out which rows of a typed search are shown and in what order. Build passes over the rows
 * once, reads their values through ValuesAt only if the sort or the filter needs them, drops rows
 * the filter rejects and gives each kept row a numeric key from KeyOf. The kept rows are then
 * ranked, sorted by key or left in offset order. The result holds row numbers, which have meaning
 * only together with the same TypedRows.
 */
#include "typed_order.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// A value's place among the values of its column: values of several types
// share it, so they are compared as numbers; none (a NaN, a BCD byte above
// 99) sorts after every number.
double SortValue(const marvek::ValueType& type, std::uint64_t raw)
{
    if (!type.Comparable(raw)) {
        return std::numeric_limits<double>::infinity();
    }
    if (type.IsFloat()) {
        return type.Real(raw);
    }
    return type.IsBcd() ? static_cast<double>(type.Key(raw)) : static_cast<double>(type.Whole(raw));
}

struct Keyed {
    double key = 0;
    std::uint32_t row = 0;
};

// A row's key for a sort by value or difference, in the row's first type.
double KeyOf(const TypedOrder::Request& request, const std::vector<marvek::CandidateRanking::Pair>& pairs,
             std::size_t base, std::size_t newer)
{
    if (request.SortKey != TypedOrder::Key::Value && request.SortKey != TypedOrder::Key::Difference) {
        return 0;
    }
    // front() needs at least one pair, which a row has because it starts at one.
    const marvek::ValueType first = TypedRows::TypeOrder(pairs).front();
    const auto shown = std::find_if(pairs.begin(), pairs.end(), [&first](const auto& pair) { return pair.Type == first; });
    const auto& values = shown->Values;
    if (request.SortKey == TypedOrder::Key::Value) {
        // A state number past the snapshot gives every row the key 0, and the stable sort then
        // leaves them in offset order.
        return request.State < values.size() ? SortValue(first, values[request.State]) : 0;
    }
    if (values.size() < 2) {
        return 0;
    }
    const double before = SortValue(first, values[base]);
    const double after = SortValue(first, values[newer]);
    // From 10 to 7 the key is -3. Infinity is returned directly because subtracting two infinities
    // gives NaN, which would break the ordering the sort relies on.
    return std::isinf(before) || std::isinf(after) ? std::numeric_limits<double>::infinity() : after - before;
}

} // namespace

std::vector<std::uint64_t> TypedOrder::ValuesAt(const marvek::StateSearch::Snapshot& from, std::int64_t offset,
                                                const marvek::ValueType& type)
{
    std::vector<std::uint64_t> values;
    values.reserve(from.States.size());
    for (const auto& state : from.States) {
        // Zeroed anew for each state, so bytes a read leaves unwritten do not carry over from the
        // state before. The type's width must not exceed these 8 bytes.
        unsigned char bytes[8] = {};
        state->Content().ReadAt(offset, bytes, static_cast<std::size_t>(type.Width));
        values.push_back(type.Read(bytes));
    }
    return values;
}

bool TypedOrder::Holds(const marvek::ValueType& type, std::uint64_t raw, std::int64_t number)
{
    if (type.IsFloat()) {
        return type.Real(raw) == static_cast<double>(number);
    }
    // Negative numbers are turned away first, since the cast to unsigned would wrap them to huge
    // values.
    return type.IsBcd() ? number >= 0 && type.Comparable(raw) && type.Key(raw) == static_cast<std::uint64_t>(number)
                        : type.Whole(raw) == number;
}

TypedOrder::Outcome TypedOrder::Build(const marvek::StateSearch::Snapshot& from,
                                      const std::shared_ptr<const TypedRows>& rows, const Request& request,
                                      const std::vector<marvek::CandidateRanking::Span>& workRam,
                                      marvek::ProgressSink& progress, const std::atomic<bool>* cancel)
{
    Outcome outcome;
    if (!rows) {
        return outcome;
    }
    const std::size_t count = rows->size();
    // The limit counts all pairs of the set, before the filter, so a narrow filter does not bring
    // the ranking back.
    const bool rank = request.SortKey == Key::Ranking && rows->pairs().Count() <= RankLimit;
    outcome.TooManyToRank = request.SortKey == Key::Ranking && !rank;
    const bool byOffset = request.SortKey == Key::Offset || outcome.TooManyToRank;
    // Offset order without a filter never touches the states' contents.
    const bool readValues = !byOffset || request.Filter;
    const auto read = [&from](std::int64_t at, const marvek::ValueType& type) { return ValuesAt(from, at, type); };
    progress.BeginProgress();
    // At least 1, as fewer rows than ticks would otherwise make the remainder below divide by
    // zero.
    const std::size_t tickEvery = std::max<std::size_t>(1, count / marvek::ProgressSink::BarTicks);
    std::vector<Keyed> kept;
    std::vector<marvek::CandidateRanking::Pair> ranked;
    // Without a chosen pair the last two states are compared: of four, indices 2 and 3. With fewer
    // than two, both are 0 and KeyOf returns before using them.
    const auto [base, newer] = from.Pair ? *from.Pair
                                         : std::make_pair(from.States.size() >= 2 ? from.States.size() - 2 : 0,
                                                          from.States.size() >= 1 ? from.States.size() - 1 : 0);
    for (std::size_t row = 0; row < count; ++row) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            // Rows stays null here, which otherwise means plain offset order, so a caller has to
            // look at Cancelled first.
            outcome.Cancelled = true;
            return outcome;
        }
        if ((row + 1) % tickEvery == 0) {
            progress.Tick(static_cast<std::int64_t>((row + 1) / tickEvery));
        }
        const std::int64_t at = rows->offset(row);
        if (!readValues) {
            kept.push_back({0, static_cast<std::uint32_t>(row)});
            continue;
        }
        std::vector<marvek::CandidateRanking::Pair> pairs = rows->rowPairs(row, read);
        // A filter of 100 keeps the row at offset 100 and also a row where one type reads 100 in
        // at least one state.
        if (request.Filter && at != *request.Filter &&
            std::none_of(pairs.begin(), pairs.end(), [&request](const marvek::CandidateRanking::Pair& pair) {
                return std::any_of(pair.Values.begin(), pair.Values.end(),
                                   [&](std::uint64_t raw) { return Holds(pair.Type, raw, *request.Filter); });
            })) {
            continue;
        }
        // The key is taken before the pairs are moved into `ranked` and can no longer be read
        // here.
        Keyed entry{KeyOf(request, pairs, base, newer), static_cast<std::uint32_t>(row)};
        if (rank) {
            ranked.insert(ranked.end(), std::make_move_iterator(pairs.begin()), std::make_move_iterator(pairs.end()));
        }
        kept.push_back(entry);
    }
    auto order = std::make_shared<std::vector<std::uint32_t>>();
    order->reserve(kept.size());
    if (rank) {
        const auto rankedRows = marvek::CandidateRanking::Rank(ranked, workRam, from.Settings.Phases);
        for (const auto& row : rankedRows) {
            // The ranking names its rows by offset, so each is turned back into a row number.
            order->push_back(static_cast<std::uint32_t>(rows->rowOf(row.Offset)));
        }
        if (request.Descending) {
            std::reverse(order->begin(), order->end());
        }
    } else {
        if (!byOffset) {
            // A stable sort keeps rows with equal keys in offset order, in descending sorts too.
            std::stable_sort(kept.begin(), kept.end(), [&request](const Keyed& a, const Keyed& b) {
                // Rows without a value stay last either way.
                if (std::isinf(a.key) || std::isinf(b.key)) {
                    return !std::isinf(a.key) && std::isinf(b.key);
                }
                return request.Descending ? a.key > b.key : a.key < b.key;
            });
        } else if (request.Descending) {
            // The rows were gathered by increasing offset, so reversing them is enough.
            std::reverse(kept.begin(), kept.end());
        }
        for (const Keyed& entry : kept) {
            order->push_back(entry.row);
        }
    }
    outcome.Rows = std::move(order);
    return outcome;
}
