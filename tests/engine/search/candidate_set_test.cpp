// The sets of offsets the history is made of, against std::set; the
// snapshots a search keeps of its states: within the memory budget or in an
// unlinked cache file, equal contents once, packed and unpacked.

#include "io/input_file.h"
#include "io/memory_budget.h"
#include "search/candidate_set.h"
#include "search/snapshot_packing.h"
#include "search/snapshot_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <unistd.h>

using marvek::CandidateSet;
using marvek::SnapshotStore;

namespace {

// A std::set walks its offsets in ascending order with no duplicates, so the builder gets them
// rising and each once. The offsets passed in by the tests lie below `span`.
CandidateSet::Shared Build(const std::set<std::int64_t>& offsets, std::int64_t span)
{
    CandidateSet::Builder builder(span);
    for (const std::int64_t offset : offsets) {
        builder.Add(offset);
    }
    return builder.Finish();
}

// The expected side of the ToVector comparisons: the same offsets, ascending.
std::vector<std::int64_t> Listed(const std::set<std::int64_t>& offsets) { return {offsets.begin(), offsets.end()}; }

} // namespace

// One draw of offsets is split into two sets with nothing in common. The first is checked lookup
// by lookup against std::set, then both go through Union and Difference.
TEST(CandidateSet, AnswersLikeASortedSetInEitherForm)
{
    // The fixed seed makes a failing case come back on the next run with the same standard
    // library.
    std::mt19937_64 rng(17);
    // Dense sets become bitmaps, sparse ones lists; both answer alike.
    const struct {
        std::int64_t span;
        double density;
        bool bitmap;
    } cases[] = {{100000, 0.5, true}, {100000, 0.001, false}, {64, 1.0, true}, {1 << 20, 0.0001, false}, {5000, 0.05, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.span) + " " + std::to_string(c.density));
        std::set<std::int64_t> a;
        std::set<std::int64_t> b;
        std::bernoulli_distribution pick(c.density);
        // A picked offset goes to `b` with chance 0.3 and otherwise to `a`, never to both. With
        // span 64 and density 1.0, all 64 offsets are picked and about 45 of them land in `a`.
        for (std::int64_t at = 0; at < c.span; ++at) {
            if (pick(rng)) {
                (std::bernoulli_distribution(0.3)(rng) ? b : a).insert(at);
            }
        }
        const auto set = Build(a, c.span);
        // An empty set is expected to be no bitmap, whatever the density of its case.
        EXPECT_EQ(set->IsBitmap(), c.bitmap && !a.empty());
        ASSERT_EQ(set->Count(), a.size());
        EXPECT_EQ(set->ToVector(), Listed(a));
        // At most about one bit an offset.
        EXPECT_LE(set->MemoryBytes(), static_cast<std::size_t>(c.span / 8 + c.span / 200 + 64));
        std::size_t index = 0;
        // At and LowerBound undo each other for members: the offset at index i has exactly i
        // members below it.
        for (const std::int64_t offset : a) {
            ASSERT_EQ(set->At(index), offset);
            ASSERT_EQ(set->LowerBound(offset), index);
            ++index;
        }
        // Probes reach 70 past the span, so some lie above every member. There LowerBound must
        // give Count, just as std::distance to the end gives a.size(), and Contains must be false.
        for (int probe = 0; probe < 200; ++probe) {
            const std::int64_t at = std::uniform_int_distribution<std::int64_t>(0, c.span + 70)(rng);
            EXPECT_EQ(set->LowerBound(at), static_cast<std::size_t>(std::distance(a.begin(), a.lower_bound(at))));
            EXPECT_EQ(set->Contains(at), a.count(at) == 1);
        }
        std::set<std::int64_t> both = a;
        both.insert(b.begin(), b.end());
        EXPECT_EQ(CandidateSet::Union(*set, *Build(b, c.span))->ToVector(), Listed(both));
        // Taking `b` away from the union gives back exactly `a` only because the two share no
        // offset.
        EXPECT_EQ(CandidateSet::Difference(*CandidateSet::Union(*set, *Build(b, c.span)), *Build(b, c.span))->ToVector(),
                  Listed(a));
        // The operands are swapped and `b` comes from a plain list, without a span: neither the
        // order nor the way a set was built may show in the result.
        EXPECT_EQ(CandidateSet::Union(*CandidateSet::FromList(Listed(b)), *set)->ToVector(), Listed(both));
    }
    EXPECT_TRUE(CandidateSet::Empty()->IsEmpty());
    EXPECT_EQ(CandidateSet::Union(*CandidateSet::Empty(), *CandidateSet::FromList({3, 9}))->ToVector(),
              (std::vector<std::int64_t>{3, 9}));
}

// The snapshots take their share of the one memory budget, which the test
// variable sets for them too.
TEST(SnapshotStore, TakesItsShareOfTheProcesssBudget)
{
    TempDir dir;
    ::setenv(marvek::MemoryBudget::TestVariable, "8192", 1);
    ::setenv("XDG_CACHE_HOME", dir.path().c_str(), 1);
    ASSERT_EQ(marvek::MemoryBudget::Shared().Total(), 8192u);
    SnapshotStore store;
    EXPECT_EQ(store.Folder(), dir.file("marvek-win"));
    EXPECT_EQ(store.Budget(), 4096u);
    const std::string bytes(4096, 'x');
    const auto held = store.FromBytes(bytes.data(), bytes.size());
    EXPECT_TRUE(held.Snapshot->InMemory());
    EXPECT_FALSE(store.FromBytes("y", 1).Snapshot->InMemory());
    ::unsetenv(marvek::MemoryBudget::TestVariable);
    ::unsetenv("XDG_CACHE_HOME");
}

TEST(SnapshotStore, KeepsEachContentOnceWithinTheBudgetElseInAnUnlinkedCacheFile)
{
    TempDir dir;
    const std::string cache = dir.file("cache/marvek-win");
    // The budget of 10 bytes is exactly the length of the first content, which therefore fits and
    // leaves no room for a second one.
    SnapshotStore store(10, cache);
    const std::string bytes = "0123456789";
    auto first = store.FromBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(first.Snapshot);
    EXPECT_TRUE(first.Snapshot->InMemory());
    EXPECT_EQ(store.MemoryUsed(), 10u);
    // The same bytes again: the snapshot held is given back.
    const std::string path = dir.write("slot", bytes);
    marvek::InputFile file;
    ASSERT_TRUE(file.Open(path, false));
    // Copy reads through the descriptor and finds its 10 bytes already held. It hands back the
    // same snapshot, so the memory in use does not grow.
    auto again = store.Copy(file.Descriptor(), 10);
    EXPECT_TRUE(again.Shared);
    EXPECT_EQ(again.Snapshot, first.Snapshot);
    EXPECT_EQ(store.MemoryUsed(), 10u);

    // Past the budget: a cache file made in the folder, with no name left.
    const std::string other = "abcdefghijk";
    // These 11 bytes do not fit beside the 10 in use, so the snapshot goes to a file.
    const auto second = store.FromBytes(other.data(), other.size());
    ASSERT_TRUE(second.Snapshot);
    EXPECT_FALSE(second.Snapshot->InMemory());
    EXPECT_TRUE(std::filesystem::is_directory(cache));
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    // readlink writes no terminating zero. The zeroed buffer and the length one short of its size
    // keep `link` a valid string.
    char link[256] = {};
    // On Linux this link shows the path a descriptor was opened with, followed by "(deleted)" once
    // the name is gone.
    const std::string self = "/proc/self/fd/" + std::to_string(second.Snapshot->Descriptor());
    ASSERT_GT(::readlink(self.c_str(), link, sizeof link - 1), 0);
    EXPECT_NE(std::string(link).find(cache), std::string::npos) << link;
    EXPECT_NE(std::string(link).find("(deleted)"), std::string::npos) << link;
    std::string read(11, '\0');
    ASSERT_EQ(second.Snapshot->ReadAt(0, read.data(), 11), 11);
    EXPECT_EQ(read, other);

    // The file is overwritten: the snapshot keeps what it took.
    TempDir::read(dir.write("slot", std::string("changed!!!")));
    std::string kept(10, '\0');
    ASSERT_EQ(again.Snapshot->ReadAt(0, kept.data(), 10), 10);
    EXPECT_EQ(kept, bytes);

    // The memory comes back when the last holder lets go.
    first.Snapshot.reset();
    // `again` still holds the same snapshot, so letting go of `first` frees nothing yet.
    EXPECT_EQ(store.MemoryUsed(), 10u);
    again.Snapshot.reset();
    // `second` is still alive here, but its bytes lie in a file and do not count as memory.
    EXPECT_EQ(store.MemoryUsed(), 0u);
}

TEST(SnapshotPacking, UnpacksOnlyWhatWasPacked)
{
    TempDir dir;
    SnapshotStore store(1 << 20, dir.file("cache"));
    std::string bytes(300000, '\0');
    std::mt19937 rng(3);
    // Only one byte in seven is random and the rest stay zero, so the content must pack to less
    // than half its size.
    for (std::size_t i = 0; i < bytes.size(); i += 7) {
        bytes[i] = static_cast<char>(rng());
    }
    const auto snapshot = store.FromBytes(bytes.data(), bytes.size()).Snapshot;
    std::string packed;
    ASSERT_EQ(marvek::SnapshotPacking::Pack(*snapshot, packed), std::nullopt);
    EXPECT_LT(packed.size(), bytes.size() / 2);
    const auto back = marvek::SnapshotPacking::Unpack(store, packed, static_cast<std::int64_t>(bytes.size()), snapshot->Sum());
    ASSERT_FALSE(back.Failure) << *back.Failure;
    // The unpacked bytes equal a content the store still holds, so the very same snapshot comes
    // back rather than a copy.
    EXPECT_EQ(back.Snapshot, snapshot);

    std::string damaged = packed;
    damaged[damaged.size() / 2] ^= 0x55;
    // Each row spoils one thing and leaves the rest right: the size, the checksum, a byte in the
    // middle, the second half. Each refusal must give its own reason and no snapshot.
    const struct {
        std::string packed;
        std::int64_t size;
        marvek::ContentChecksum sum;
        std::string reason;
    } refused[] = {
        {packed, static_cast<std::int64_t>(bytes.size()) - 1, snapshot->Sum(), "do not hold the 299999 bytes saved"},
        {packed, static_cast<std::int64_t>(bytes.size()), {1, 2}, "their checksum is not the one saved"},
        {damaged, static_cast<std::int64_t>(bytes.size()), snapshot->Sum(), "its packed bytes are damaged"},
        {packed.substr(0, packed.size() / 2), static_cast<std::int64_t>(bytes.size()), snapshot->Sum(), "do not hold"},
    };
    for (const auto& c : refused) {
        const auto taken = marvek::SnapshotPacking::Unpack(store, c.packed, c.size, c.sum);
        ASSERT_TRUE(taken.Failure);
        EXPECT_NE(taken.Failure->find(c.reason), std::string::npos) << *taken.Failure;
        EXPECT_FALSE(taken.Snapshot);
    }
}

// Words handed to a builder give the set their bits give one by one, in
// whichever form: a list that stays sparse, a bitmap made at once where the
// words are dense from the start, a list turned bitmap within a word, and a
// bitmap made early whose offsets then thin out.
TEST(CandidateSet, AddWordsGivesTheSetOfItsBits)
{
    std::mt19937_64 rng(29);
    const std::int64_t span = 64 * 4096;
    const struct {
        double before, after;  // density of the first half, the second
        bool bitmap;
    } cases[] = {{0.001, 0.001, false}, {0.5, 0.5, true}, {0.0005, 0.6, true}, {0.3, 0.0, true}, {0.02, 0.0005, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.after));
        std::vector<std::uint64_t> words(span / 64, 0);
        std::set<std::int64_t> offsets;
        for (std::int64_t at = 0; at < span; ++at) {
            if (std::bernoulli_distribution(at < span / 2 ? c.before : c.after)(rng)) {
                words[static_cast<std::size_t>(at / 64)] |= std::uint64_t{1} << (at % 64);
                offsets.insert(at);
            }
        }
        CandidateSet::Builder builder(span);
        // Pieces of a few words, the first of each at a multiple of 64.
        for (std::size_t w = 0; w < words.size();) {
            const std::size_t count = std::min<std::size_t>(words.size() - w, 1 + rng() % 40);
            builder.AddWords(static_cast<std::int64_t>(w) * 64, &words[w], count);
            w += count;
        }
        ASSERT_EQ(builder.Count(), offsets.size());
        const auto set = builder.Finish();
        EXPECT_EQ(set->IsBitmap(), c.bitmap);
        EXPECT_EQ(set->ToVector(), Listed(offsets));
        EXPECT_EQ(set->Count(), offsets.size());
    }
}

// A large bitmap's words take their memory from the budget, and go to a
// file on disk beyond it; either way the set reads them alike.
TEST(CandidateSet, LargeBitmapsLieInTheBudgetOrOnDisk)
{
    for (const std::uint64_t total : {std::uint64_t{0}, std::uint64_t{64} << 20}) {
        SCOPED_TRACE(total);
        marvek::MemoryBudget budget(total);
        marvek::BudgetedWords words(budget);
        const std::size_t count = marvek::BudgetedWords::LargeWords + 3;
        words.assign(count, 0);
        EXPECT_EQ(words.InMemory(), total != 0);
        EXPECT_EQ(budget.Held(), total != 0 ? words.Bytes() : 0);
        std::set<std::int64_t> offsets;
        for (std::size_t w = 0; w < count; w += 97) {
            words[w] = std::uint64_t{0x8001} << (w % 48);
            offsets.insert(static_cast<std::int64_t>(w) * 64 + static_cast<std::int64_t>(w % 48));
            offsets.insert(static_cast<std::int64_t>(w) * 64 + static_cast<std::int64_t>(w % 48) + 15);
        }
        const auto set = CandidateSet::FromWords(std::move(words));
        EXPECT_EQ(set->ToVector(), Listed(offsets));
        EXPECT_EQ(set->Contains(97 * 64 + 1), true);
    }
}
