/*
 * Groups ordered (offset, type) pairs into one row an offset and finds rows by number or by
 * offset. Of walks the pairs once and notes where each new offset begins, then adds the pair count
 * as a closing entry, so row r spans Starts[r] up to Starts[r + 1].
 */
#include "typed_rows.h"

#include <algorithm>
#include <limits>

std::shared_ptr<const TypedRows> TypedRows::Of(const marvek::CandidateSet::Shared& pairs,
                                               const marvek::SearchSettings& settings)
{
    // Indices and the closing count are stored in 32 bits.
    if (!pairs || pairs->Count() >= std::numeric_limits<std::uint32_t>::max()) {
        return nullptr;
    }
    auto rows = std::make_shared<TypedRows>();
    rows->Pairs = pairs;
    rows->Settings = settings;
    std::int64_t last = -1;
    // Pairs at offsets 4, 4 and 9 give Starts 0, 2 and, once closed, 3: two rows.
    pairs->ForEach(0, [&](std::size_t index, std::int64_t pair) {
        const std::int64_t at = settings.OffsetOf(pair);
        if (at != last) {
            rows->Starts.push_back(static_cast<std::uint32_t>(index));
            last = at;
        }
        return true;
    });
    rows->Starts.push_back(static_cast<std::uint32_t>(pairs->Count()));
    rows->Starts.shrink_to_fit();
    return rows;
}

std::int64_t TypedRows::offset(std::size_t row) const { return Settings.OffsetOf(Pairs->At(Starts[row])); }

std::size_t TypedRows::rowOf(std::int64_t at) const
{
    const std::size_t index = Pairs->LowerBound(Settings.PairOf(at, 0));
    // LowerBound may land on a later offset, which means this one has no row.
    if (index >= Pairs->Count() || Settings.OffsetOf(Pairs->At(index)) != at) {
        return size();
    }
    // The closing entry is left out, as it starts no row.
    const auto found = std::lower_bound(Starts.begin(), Starts.end() - 1, static_cast<std::uint32_t>(index));
    return static_cast<std::size_t>(found - Starts.begin());
}

std::vector<std::size_t> TypedRows::lanes(std::size_t row) const
{
    std::vector<std::size_t> out;
    Pairs->ForEach(first(row), [&](std::size_t index, std::int64_t pair) {
        if (index >= end(row)) {
            return false;
        }
        out.push_back(Settings.LaneOf(pair));
        return true;
    });
    return out;
}

std::vector<marvek::ValueType> TypedRows::TypeOrder(const std::vector<marvek::CandidateRanking::Pair>& pairs)
{
    // One row ranked alone: its types come in the ranking's order.
    const auto ranked = marvek::CandidateRanking::Rank(pairs, {}, marvek::AlignmentPhases());
    return ranked.empty() ? std::vector<marvek::ValueType>() : ranked.front().Types;
}
