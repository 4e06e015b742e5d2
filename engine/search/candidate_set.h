#pragma once

#include "search/budgeted_words.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace marvek {

// A set of offsets, immutable once made: the candidates of a search, or
// what one step removed. It is held in whichever form is smaller: a sorted
// list (8 bytes an offset) or a bitmap of one bit per offset up to its
// span, with a count per block of words for the n-th offset. So a set never
// takes more than about one bit per offset of the states; a large bitmap's
// words lie in the one memory budget, and on disk beyond it (BudgetedWords).
//
// A search over several types holds its (offset, lane) pairs here as the
// numbers offset * lanes + lane (SearchSettings::PairOf).
class CandidateSet {
public:
    using Shared = std::shared_ptr<const CandidateSet>;

    // Builds a set from offsets given in increasing order, all below `span`.
    class Builder {
    public:
        explicit Builder(std::int64_t span);
        void Add(std::int64_t offset);
        // The set bits of `count` words, bit b of word w the offset
        // first + 64 w + b; `first` is a multiple of 64 and the offsets
        // lie after those added before.
        void AddWords(std::int64_t first, const std::uint64_t* words, std::size_t count);
        std::size_t Count() const { return Total; }
        // False when the memory for it could not be had; the set is then
        // not usable.
        bool Failed() const { return NoMemory; }
        Shared Finish();

    private:
        void ToBitmap();
        std::int64_t Span;
        std::vector<std::int64_t> List;
        BudgetedWords Words;
        bool Bitmap = false;
        bool Early = false;  // made a bitmap by AddWords before the list grew to its size
        bool NoMemory = false;
        std::size_t Total = 0;
    };

    static Shared Empty();
    static Shared FromList(std::vector<std::int64_t> sorted);
    // The set of the bits of `words` (bit b of word w: the offset 64 w + b),
    // in whichever form is smaller.
    static Shared FromWords(BudgetedWords words);

    std::size_t Count() const { return Total; }
    bool IsEmpty() const { return Total == 0; }
    bool IsBitmap() const { return !Words.empty(); }
    // The n-th offset, from 0.
    std::int64_t At(std::size_t index) const;
    // The index of the first offset at or after `offset`.
    std::size_t LowerBound(std::int64_t offset) const;
    bool Contains(std::int64_t offset) const;
    std::int64_t Back() const { return At(Total - 1); }
    // The bytes the set takes.
    std::size_t MemoryBytes() const;

    // Calls visit(index, offset) for each offset from the one at `first` on,
    // in order, while it returns true.
    template <class Visit>
    void ForEach(std::size_t first, Visit&& visit) const;

    // a with b's offsets added; a without b's.
    static Shared Union(const CandidateSet& a, const CandidateSet& b);
    static Shared Difference(const CandidateSet& a, const CandidateSet& b);

    // The list a set holds, for tests and small sets.
    std::vector<std::int64_t> ToVector() const;

    CandidateSet() = default;

private:
    static constexpr std::size_t BlockWords = 32;
    void Index();
    // a | b or a & ~b of two bitmaps; null when the memory could not be had.
    static Shared WordWise(const CandidateSet& a, const CandidateSet& b, bool unite);

    std::vector<std::int64_t> List;
    BudgetedWords Words;
    std::vector<std::uint64_t> BlockStart;  // offsets in the blocks before each
    std::size_t Total = 0;
};

template <class Visit>
void CandidateSet::ForEach(std::size_t first, Visit&& visit) const
{
    if (first >= Total) {
        return;
    }
    if (Words.empty()) {
        for (std::size_t i = first; i < Total; ++i) {
            if (!visit(i, List[i])) {
                return;
            }
        }
        return;
    }
    const std::int64_t start = At(first);
    std::size_t index = first;
    std::size_t w = static_cast<std::size_t>(start >> 6);
    std::uint64_t word = Words[w] & (~std::uint64_t{0} << (start & 63));
    for (;;) {
        while (word != 0) {
            const int bit = __builtin_ctzll(word);
            if (!visit(index++, static_cast<std::int64_t>(w) * 64 + bit)) {
                return;
            }
            word &= word - 1;
        }
        if (++w >= Words.size()) {
            return;
        }
        word = Words[w];
    }
}

} // namespace marvek
