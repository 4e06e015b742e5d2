// The search's steps against the naive reference scan, as the search window
// drives them (RunSearchRound): random states from a few bytes to past two
// of the kernel's chunks, every value type and alignment (counted from the
// bus addresses of regions, too), ranges and the stretches of chosen
// regions, a start from listed offsets, every method, undo and redo, and
// the settings changed between steps. Each round has its own seed, shown
// when it fails; MARVEK_SEARCH_SEED=N runs the rounds from seed N. The
// same over several types at once, against a chain of one type a lane.

#include "search_round.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr std::int64_t Chunk = std::int64_t{1} << 20;  // ScanKernel::ChunkWindows

std::uint64_t FirstSeed(std::uint64_t fallback)
{
    const char* given = std::getenv("MARVEK_SEARCH_SEED");
    return given != nullptr ? std::strtoull(given, nullptr, 10) : fallback;
}

} // namespace

TEST(SearchDifferential, SmallStates)
{
    const std::uint64_t first = FirstSeed(1000);
    for (std::uint64_t seed = first; seed < first + 300; ++seed) {
        SeededChoices choices(seed);
        const std::int64_t size = choices.Pick(0, 5000);
        ASSERT_EQ(RunSearchRound(choices, size, 12), "") << "seed " << seed << ", states of " << size << " bytes";
    }
}

TEST(SearchDifferential, StatesAcrossChunks)
{
    // Around one chunk and past two, so that ranges, regions and listed
    // offsets begin and end inside chunks after the first.
    const std::int64_t sizes[] = {Chunk - 1, Chunk + 3, Chunk + 4099, 2 * Chunk + 5, Chunk + 70000, 2 * Chunk - 3};
    const std::uint64_t first = FirstSeed(77);
    for (std::uint64_t k = 0; k < std::size(sizes); ++k) {
        SeededChoices choices(first + k);
        ASSERT_EQ(RunSearchRound(choices, sizes[k], 10), "") << "seed " << first + k << ", states of " << sizes[k] << " bytes";
    }
}

// Over several types: each step against one chain of one type a lane, the
// pairs' numbers offset * lanes + lane.
TEST(SearchDifferential, SeveralTypesSmallStates)
{
    const std::uint64_t first = FirstSeed(5000);
    for (std::uint64_t seed = first; seed < first + 150; ++seed) {
        SeededChoices choices(seed);
        const std::int64_t size = choices.Pick(0, 3000);
        ASSERT_EQ(RunSearchRound(choices, size, 10, true), "") << "seed " << seed << ", states of " << size << " bytes";
    }
}

TEST(SearchDifferential, SeveralTypesAcrossChunks)
{
    // The lanes' windows across the seams of the chunks and the end of the
    // shorter state, the widest of them reaching 7 bytes past a chunk.
    const std::int64_t sizes[] = {Chunk + 5, 2 * Chunk + 3, Chunk + 70001};
    const std::uint64_t first = FirstSeed(900);
    for (std::uint64_t k = 0; k < std::size(sizes); ++k) {
        SeededChoices choices(first + k);
        ASSERT_EQ(RunSearchRound(choices, sizes[k], 6, true), "") << "seed " << first + k << ", states of " << sizes[k] << " bytes";
    }
}
