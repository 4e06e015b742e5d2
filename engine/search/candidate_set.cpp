#include "search/candidate_set.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <new>

namespace marvek {

namespace {

// A list is kept while it takes no more than the bitmap would.
bool ListIsSmaller(std::size_t count, std::int64_t span) { return count * 64 <= static_cast<std::uint64_t>(span); }

} // namespace

// The span is the number of bits a bitmap would need, so offsets must lie from 0 to below it; the
// bitmap writes do not check this. With a span of 640, ten offsets stay a list and the eleventh
// brings the bitmap.
CandidateSet::Builder::Builder(std::int64_t span) : Span(std::max<std::int64_t>(span, 1)) {}

void CandidateSet::Builder::ToBitmap()
{
    try {
        Words.assign(static_cast<std::size_t>((Span + 63) / 64), 0);
    } catch (const std::exception&) {
        NoMemory = true;
        return;
    }
    for (const std::int64_t offset : List) {
        Words[static_cast<std::size_t>(offset >> 6)] |= std::uint64_t{1} << (offset & 63);
    }
    List.clear();
    List.shrink_to_fit();
    Bitmap = true;
}

// Offsets must come in ascending order and once each: the finished list is searched by bisection,
// and a repeat in a bitmap would raise Total without setting another bit. After a failed
// allocation, further offsets are ignored.
void CandidateSet::Builder::Add(std::int64_t offset)
{
    if (NoMemory) {
        return;
    }
    ++Total;
    if (Bitmap) {
        Words[static_cast<std::size_t>(offset >> 6)] |= std::uint64_t{1} << (offset & 63);
        return;
    }
    try {
        List.push_back(offset);
    } catch (const std::bad_alloc&) {
        NoMemory = true;
        return;
    }
    if (!ListIsSmaller(List.size(), Span)) {
        ToBitmap();
    }
}

void CandidateSet::Builder::AddWords(std::int64_t first, const std::uint64_t* words, std::size_t count)
{
    if (!Bitmap && !NoMemory) {
        // Offsets as dense as a bitmap's from the start on: a bitmap at
        // once rather than a list that grows to its size first. Finish
        // still keeps the smaller form.
        std::size_t bits = 0;
        for (std::size_t w = 0; w < count; ++w) {
            bits += static_cast<std::size_t>(std::popcount(words[w]));
        }
        if (!ListIsSmaller(List.size() + bits, first + static_cast<std::int64_t>(count) * 64)) {
            ToBitmap();
            Early = true;
        }
    }
    for (std::size_t w = 0; w < count && !NoMemory; ++w) {
        if (Bitmap) {
            // Word for word: the offsets of a bitmap's word are its bits.
            const auto at = static_cast<std::size_t>(first >> 6) + w;
            if (at < Words.size()) {
                Words[at] |= words[w];
                Total += static_cast<std::size_t>(std::popcount(words[w]));
            }
            continue;
        }
        for (std::uint64_t word = words[w]; word != 0 && !Bitmap; word &= word - 1) {
            Add(first + static_cast<std::int64_t>(w) * 64 + std::countr_zero(word));
            if (Bitmap) {
                // The rest of this word after the bit that made the bitmap.
                const std::uint64_t rest = word & (word - 1);
                Words[static_cast<std::size_t>(first >> 6) + w] |= rest;
                Total += static_cast<std::size_t>(std::popcount(rest));
            }
        }
    }
}

CandidateSet::Shared CandidateSet::Builder::Finish()
{
    auto set = std::make_shared<CandidateSet>();
    set->Total = Total;
    if (Bitmap && Early) {
        // A bitmap made early by AddWords may have ended sparse enough for
        // a list.
        return FromWords(std::move(Words));
    }
    if (Bitmap) {
        // Trailing empty words are dropped.
        std::size_t used = Words.size();
        while (used > 0 && Words[used - 1] == 0) {
            --used;
        }
        Words.shrink(used);
        set->Words = std::move(Words);
        set->Index();
    } else {
        List.shrink_to_fit();
        set->List = std::move(List);
    }
    return set;
}

CandidateSet::Shared CandidateSet::Empty()
{
    static const Shared none = std::make_shared<const CandidateSet>();
    return none;
}

// The offsets must be ascending and without repeats, which is not checked. The set stays a list
// however dense it is.
CandidateSet::Shared CandidateSet::FromList(std::vector<std::int64_t> sorted)
{
    auto set = std::make_shared<CandidateSet>();
    set->Total = sorted.size();
    set->List = std::move(sorted);
    return set;
}

// Each entry of BlockStart is the number of set bits before its block. It must be rebuilt whenever
// Words changes, since At and LowerBound start counting from it.
void CandidateSet::Index()
{
    BlockStart.assign((Words.size() + BlockWords - 1) / BlockWords, 0);
    std::uint64_t running = 0;
    for (std::size_t w = 0; w < Words.size(); ++w) {
        if (w % BlockWords == 0) {
            BlockStart[w / BlockWords] = running;
        }
        running += static_cast<std::uint64_t>(std::popcount(Words[w]));
    }
}

// The index must be below the total: a list is read without a check, while a bitmap gives -1 past
// its last bit.
std::int64_t CandidateSet::At(std::size_t index) const
{
    if (Words.empty()) {
        return List[index];
    }
    // The last block that starts at or before the index.
    const auto block = static_cast<std::size_t>(
        std::upper_bound(BlockStart.begin(), BlockStart.end(), static_cast<std::uint64_t>(index)) - BlockStart.begin() - 1);
    // With block starts 0, 5 and 9, index 6 falls in the second block and leaves 1 bit to skip
    // there.
    std::uint64_t left = index - BlockStart[block];
    for (std::size_t w = block * BlockWords; w < Words.size(); ++w) {
        const auto bits = static_cast<std::uint64_t>(std::popcount(Words[w]));
        if (left < bits) {
            std::uint64_t word = Words[w];
            // Each round clears the lowest set bit. In the word 10110 with one bit to skip, 10100
            // remains, and its lowest set bit is number 2.
            for (std::uint64_t k = 0; k < left; ++k) {
                word &= word - 1;
            }
            return static_cast<std::int64_t>(w) * 64 + std::countr_zero(word);
        }
        left -= bits;
    }
    return -1;
}

// Returns how many offsets lie below the given one, which is also the index of the first at or
// above it, or the total when there is none.
std::size_t CandidateSet::LowerBound(std::int64_t offset) const
{
    if (offset <= 0) {
        return 0;
    }
    if (Words.empty()) {
        return static_cast<std::size_t>(std::lower_bound(List.begin(), List.end(), offset) - List.begin());
    }
    const auto w = static_cast<std::size_t>(offset >> 6);
    if (w >= Words.size()) {
        return Total;
    }
    std::uint64_t count = BlockStart[w / BlockWords];
    for (std::size_t k = w / BlockWords * BlockWords; k < w; ++k) {
        count += static_cast<std::uint64_t>(std::popcount(Words[k]));
    }
    // The mask keeps the bits below the offset: for offset 70 these are bits 0 to 5 of word 1. At
    // a multiple of 64 it is empty.
    const std::uint64_t below = Words[w] & ((std::uint64_t{1} << (offset & 63)) - 1);
    return static_cast<std::size_t>(count + static_cast<std::uint64_t>(std::popcount(below)));
}

bool CandidateSet::Contains(std::int64_t offset) const
{
    if (offset < 0) {
        return false;
    }
    if (Words.empty()) {
        return std::binary_search(List.begin(), List.end(), offset);
    }
    const auto w = static_cast<std::size_t>(offset >> 6);
    // The size is tested before the word is read, because offsets in the dropped trailing words
    // are valid questions with the answer no.
    return w < Words.size() && (Words[w] >> (offset & 63) & 1) != 0;
}

std::size_t CandidateSet::MemoryBytes() const
{
    return List.capacity() * sizeof(std::int64_t) + Words.Bytes() + BlockStart.capacity() * sizeof(std::uint64_t);
}

std::vector<std::int64_t> CandidateSet::ToVector() const
{
    std::vector<std::int64_t> out;
    out.reserve(Total);
    ForEach(0, [&out](std::size_t, std::int64_t offset) {
        out.push_back(offset);
        return true;
    });
    return out;
}

namespace {

// Merges two sets in offset order: keep(inA, inB) tells whether an offset
// stays.
template <class Keep>
CandidateSet::Shared Merge(const CandidateSet& a, const CandidateSet& b, Keep keep)
{
    const std::int64_t span = std::max(a.IsEmpty() ? 0 : a.Back(), b.IsEmpty() ? 0 : b.Back()) + 1;
    CandidateSet::Builder out(span);
    if (!b.IsBitmap() && !a.IsBitmap()) {
        const std::vector<std::int64_t> listA = a.ToVector();
        const std::vector<std::int64_t> listB = b.ToVector();
        std::size_t i = 0;
        std::size_t k = 0;
        while (i < listA.size() || k < listB.size()) {
            // When both lists hold the same offset, both flags are set and both sides advance, so
            // it is judged once. For 3, 7 and 7, 9 the steps are 3 from a, 7 from both and 9 from
            // b.
            const bool takeA = k >= listB.size() || (i < listA.size() && listA[i] <= listB[k]);
            const bool takeB = i >= listA.size() || (k < listB.size() && listB[k] <= listA[i]);
            const std::int64_t offset = takeA ? listA[i] : listB[k];
            if (keep(takeA, takeB)) {
                out.Add(offset);
            }
            i += takeA ? 1 : 0;
            k += takeB ? 1 : 0;
        }
        return out.Finish();
    }
    // A bitmap on either side: b is read ahead in pieces as a is walked.
    std::size_t k = 0;
    std::vector<std::int64_t> chunkB;
    std::size_t bIndex = 0;
    // Replaces the used piece with the next one of up to 65536 offsets; bIndex remembers how many
    // were fetched so far. An empty piece means that b is exhausted, which peekB reports as -1.
    auto refillB = [&]() {
        chunkB.clear();
        k = 0;
        b.ForEach(bIndex, [&](std::size_t, std::int64_t offset) {
            chunkB.push_back(offset);
            return chunkB.size() < (std::size_t{1} << 16);
        });
        bIndex += chunkB.size();
    };
    refillB();
    auto peekB = [&]() -> std::int64_t {
        if (k >= chunkB.size()) {
            refillB();
        }
        return k < chunkB.size() ? chunkB[k] : -1;
    };
    a.ForEach(0, [&](std::size_t, std::int64_t offset) {
        // Offsets found only in b and below the current one of a go first, which keeps the output
        // ascending as the Builder needs.
        for (std::int64_t next = peekB(); next >= 0 && next < offset; next = peekB()) {
            if (keep(false, true)) {
                out.Add(next);
            }
            ++k;
        }
        const bool inB = peekB() == offset;
        if (inB) {
            ++k;
        }
        if (keep(true, inB)) {
            out.Add(offset);
        }
        return true;
    });
    // What is left of b lies above the last offset of a.
    for (std::int64_t next = peekB(); next >= 0; next = peekB()) {
        if (keep(false, true)) {
            out.Add(next);
        }
        ++k;
    }
    return out.Finish();
}

} // namespace

CandidateSet::Shared CandidateSet::WordWise(const CandidateSet& a, const CandidateSet& b, bool unite)
{
    // Two bitmaps: word by word, then the form that is smaller.
    BudgetedWords words;
    try {
        words.assign(std::max(a.Words.size(), unite ? b.Words.size() : a.Words.size()), 0);
    } catch (const std::exception&) {
        return nullptr;
    }
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::uint64_t mine = w < a.Words.size() ? a.Words[w] : 0;
        const std::uint64_t theirs = w < b.Words.size() ? b.Words[w] : 0;
        words[w] = unite ? mine | theirs : mine & ~theirs;
    }
    return FromWords(std::move(words));
}

CandidateSet::Shared CandidateSet::FromWords(BudgetedWords words)
{
    std::size_t total = 0;
    std::size_t used = 0;
    for (std::size_t w = 0; w < words.size(); ++w) {
        total += static_cast<std::size_t>(std::popcount(words[w]));
        used = words[w] != 0 ? w + 1 : used;
    }
    words.shrink(used);
    auto set = std::make_shared<CandidateSet>();
    set->Total = total;
    const auto span = static_cast<std::int64_t>(words.size()) * 64;
    if (ListIsSmaller(total, span)) {
        set->List.reserve(total);
        for (std::size_t w = 0; w < words.size(); ++w) {
            for (std::uint64_t word = words[w]; word != 0; word &= word - 1) {
                set->List.push_back(static_cast<std::int64_t>(w) * 64 + std::countr_zero(word));
            }
        }
    } else {
        set->Words = std::move(words);
        set->Index();
    }
    return set;
}

CandidateSet::Shared CandidateSet::Union(const CandidateSet& a, const CandidateSet& b)
{
    if (a.IsBitmap() && b.IsBitmap()) {
        // A null result means there was no memory for the combined words; the merge below then
        // does the work in pieces.
        if (auto set = WordWise(a, b, true)) {
            return set;
        }
    }
    return Merge(a, b, [](bool inA, bool inB) { return inA || inB; });
}

CandidateSet::Shared CandidateSet::Difference(const CandidateSet& a, const CandidateSet& b)
{
    if (a.IsBitmap() && b.IsBitmap()) {
        if (auto set = WordWise(a, b, false)) {
            return set;
        }
    }
    return Merge(a, b, [](bool inA, bool inB) { return inA && !inB; });
}

} // namespace marvek
