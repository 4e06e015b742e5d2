#pragma once

#include "report/candidate_ranking.h"
#include "search/candidate_set.h"
#include "search/search_settings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The rows of a search over several types: one row an offset, holding the
// (offset, type) pairs of the candidates there, which stand together in the
// candidate set since a pair's number is offset * lanes + lane. It keeps the
// index of each row's first pair, 4 bytes a row.
class TypedRows {
public:
    // Null when the set is null (every offset a candidate) or too large.
    static std::shared_ptr<const TypedRows> Of(const marvek::CandidateSet::Shared& pairs,
                                               const marvek::SearchSettings& settings);

    std::size_t size() const { return Starts.empty() ? 0 : Starts.size() - 1; }
    std::int64_t offset(std::size_t row) const;
    // The candidate indices of the row's pairs: first, first + 1, ... < end.
    std::size_t first(std::size_t row) const { return Starts[row]; }
    std::size_t end(std::size_t row) const { return Starts[row + 1]; }
    // The row of `offset`, or size() when none.
    std::size_t rowOf(std::int64_t offset) const;
    // The lanes of the row's pairs, in lane order.
    std::vector<std::size_t> lanes(std::size_t row) const;
    const marvek::SearchSettings& settings() const { return Settings; }
    const marvek::CandidateSet& pairs() const { return *Pairs; }

    // The row's pairs with their values, read by `read(offset, type)`, and
    // their types in the order to try them, as the ranking orders a row.
    template <class Read>
    std::vector<marvek::CandidateRanking::Pair> rowPairs(std::size_t row, Read&& read) const
    {
        std::vector<marvek::CandidateRanking::Pair> out;
        const std::int64_t at = offset(row);
        for (const std::size_t lane : lanes(row)) {
            const marvek::ValueType& type = Settings.LaneType(lane);
            out.push_back({at, type, read(at, type)});
        }
        return out;
    }
    // The types of a row's pairs in the order the ranking puts them.
    static std::vector<marvek::ValueType> TypeOrder(const std::vector<marvek::CandidateRanking::Pair>& pairs);

private:
    marvek::CandidateSet::Shared Pairs;
    marvek::SearchSettings Settings;
    std::vector<std::uint32_t> Starts;
};
