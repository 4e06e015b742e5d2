/*
 * Turns the surviving pairs of offset and type into ranked rows. Pairs are gathered by offset,
 * each group becomes a row with three flags and its types in order, and the rows are then sorted
 * by those flags and the offset. Both sorts compare tuples in which a smaller element comes first,
 * so flags and widths are negated where true or wide should lead.
 */
#include "report/candidate_ranking.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <map>
#include <tuple>

namespace marvek {

namespace {

// A float's values are ordinary numbers up to this magnitude.
constexpr double OrdinaryLimit = 1e9;

// The group of a type within its row: integers, BCD, ordinary floats, the
// other floats.
int Group(const CandidateRanking::Pair& pair)
{
    switch (pair.Type.Number) {
    case ValueType::Kind::Integer: return 0;
    case ValueType::Kind::Bcd: return 1;
    case ValueType::Kind::Float: return CandidateRanking::OrdinaryFloats(pair.Type, pair.Values) ? 2 : 3;
    }
    return 3;
}

// The place of a type in ValueType::Every, the last tie-break.
std::size_t EveryIndex(const ValueType& type)
{
    const std::vector<ValueType>& every = ValueType::Every();
    ValueType plain = type;
    // Byte order means nothing for a single byte, so both settings are looked up as the same
    // entry. A type that is not in the list gets the list's size and sorts last.
    if (plain.Width == 1) {
        plain.BigEndian = false;
    }
    return static_cast<std::size_t>(std::find(every.begin(), every.end(), plain) - every.begin());
}

// The alignment a type lies aligned at: its width, 4 for a 3-byte value
// (the alignments --align knows are 1, 2, 4 and 8).
int AlignmentOf(const ValueType& type) { return type.Width == 3 ? 4 : type.Width; }

bool InWorkRam(std::int64_t offset, const std::vector<CandidateRanking::Span>& spans)
{
    // upper_bound finds the first span that starts after the offset, so only the span before it
    // can hold the offset. With spans 0 to 100 and 200 to 300, offset 250 falls in the second,
    // while 150 is tested against the first and lies past its end. This needs spans in increasing
    // order that do not overlap.
    const auto after = std::upper_bound(spans.begin(), spans.end(), offset,
                                        [](std::int64_t o, const CandidateRanking::Span& s) { return o < s.Start; });
    return after != spans.begin() && offset < std::prev(after)->End;
}

// The row of one offset from its pairs.
CandidateRanking::Row RowOf(std::int64_t offset, std::vector<const CandidateRanking::Pair*> pairs,
                            const std::vector<CandidateRanking::Span>& workRam, const AlignmentPhases& phases)
{
    CandidateRanking::Row row;
    row.Offset = offset;
    row.WorkRam = InWorkRam(offset, workRam);
    for (const CandidateRanking::Pair* pair : pairs) {
        // One fitting type is enough to set either flag for the whole row, even when the other
        // types at that offset fail the test.
        row.LowByteMoves = row.LowByteMoves || CandidateRanking::LowByteMovesWithValue(pair->Values);
        row.Aligned = row.Aligned || phases.Aligned(offset, AlignmentOf(pair->Type));
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const CandidateRanking::Pair* a, const CandidateRanking::Pair* b) {
        return std::make_tuple(Group(*a), -a->Type.Width, EveryIndex(a->Type)) <
               std::make_tuple(Group(*b), -b->Type.Width, EveryIndex(b->Type));
    });
    for (const CandidateRanking::Pair* pair : pairs) {
        row.Types.push_back(pair->Type);
    }
    return row;
}

} // namespace

bool CandidateRanking::LowByteMovesWithValue(const std::vector<std::uint64_t>& values)
{
    for (std::size_t k = 1; k < values.size(); ++k) {
        // A step from 0x01FF to 0x0200 passes, as the low byte goes from FF to 00; a step from
        // 0x0105 to 0x0205 fails, as it stays 05. Steps without a change are skipped, so constant
        // values, or fewer than two, give true.
        if (values[k] != values[k - 1] && (values[k] & 0xFF) == (values[k - 1] & 0xFF)) {
            return false;
        }
    }
    return true;
}

bool CandidateRanking::OrdinaryFloats(const ValueType& type, const std::vector<std::uint64_t>& values)
{
    return std::all_of(values.begin(), values.end(), [&type](std::uint64_t raw) {
        const double value = type.Real(raw);
        // A binary32 is judged as one: its denormals widen to normal doubles.
        const int kind = type.Width == 4 ? std::fpclassify(std::bit_cast<float>(static_cast<std::uint32_t>(raw)))
                                         : std::fpclassify(value);
        // Infinities and NaN fail the class test, as denormals do. The limit itself still counts
        // as ordinary, with either sign.
        return (kind == FP_ZERO || kind == FP_NORMAL) && std::fabs(value) <= OrdinaryLimit;
    });
}

std::vector<CandidateRanking::Row> CandidateRanking::Rank(const std::vector<Pair>& pairs,
                                                          const std::vector<Span>& workRam,
                                                          const AlignmentPhases& phases)
{
    // The groups hold pointers into `pairs`, which must not change before the rows are made.
    std::map<std::int64_t, std::vector<const Pair*>> byOffset;
    for (const Pair& pair : pairs) {
        byOffset[pair.Offset].push_back(&pair);
    }
    std::vector<Row> rows;
    rows.reserve(byOffset.size());
    for (auto& [offset, fitting] : byOffset) {
        rows.push_back(RowOf(offset, std::move(fitting), workRam, phases));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // False sorts before true, hence the negations. A work RAM row at offset 900 comes before
        // a row outside it at offset 10, whatever their other flags say.
        return std::make_tuple(!a.WorkRam, !a.LowByteMoves, !a.Aligned, a.Offset) <
               std::make_tuple(!b.WorkRam, !b.LowByteMoves, !b.Aligned, b.Offset);
    });
    return rows;
}

} // namespace marvek
