/*
 * Drives a TickSpread through scripted progress, records what reaches the sink, and checks the
 * last tick after each step and the whole sequence at the end. The expected tick is done * 255 /
 * total rounded down: of a total of 1000, 3 gives 0 and 4 gives 1. The rounding of positions per
 * tick is checked on its own.
 */
#include "scan/tick_spread.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Recorded : marvek::ProgressSink {
    std::vector<std::int64_t> Ticks;
    void BeginProgress() override {}
    void Tick(std::int64_t k) override { Ticks.push_back(k); }
};

struct SpreadCase {
    std::int64_t Total;
    std::vector<std::int64_t> Reached;  // done, in the order reached
    std::vector<std::int64_t> LastTickAfterEach;
};

// Tick k comes once done / total reaches k / 255, each tick once and in
// order, never past 255, also when the work is done again or passed.
TEST(TickSpread, SendsEachTickOnceWhenItsShareOfTheWorkIsDone)
{
    const std::vector<SpreadCase> cases = {
        {3, {1, 2, 3}, {85, 170, 255}},
        {1000, {3, 4, 999, 1000}, {0, 1, 254, 255}},
        {2, {0, 1, 1, 5, 9}, {0, 127, 127, 255, 255}},
        {0, {0, 1}, {0, 255}},
        {510, {1, 2, 509}, {0, 1, 254}},
    };
    for (const SpreadCase& c : cases) {
        Recorded sink;
        marvek::TickSpread ticks(sink, c.Total);
        for (std::size_t i = 0; i < c.Reached.size(); ++i) {
            ticks.Reach(c.Reached[i]);
            // An empty record counts as tick 0, since the first tick sent is 1.
            EXPECT_EQ(sink.Ticks.empty() ? 0 : sink.Ticks.back(), c.LastTickAfterEach[i])
                << "total " << c.Total << ", reached " << c.Reached[i];
        }
        for (std::size_t k = 0; k < sink.Ticks.size(); ++k) {
            EXPECT_EQ(sink.Ticks[k], static_cast<std::int64_t>(k) + 1) << "total " << c.Total;
        }
    }
}

TEST(TickSpread, PositionsPerTickRoundDownAlsoBelowZero)
{
    EXPECT_EQ(marvek::TickSpread::PositionsPerTick(0), 0);
    EXPECT_EQ(marvek::TickSpread::PositionsPerTick(254), 0);
    EXPECT_EQ(marvek::TickSpread::PositionsPerTick(510), 2);
    // Plain C++ division would cut -1 / 255 to 0; rounding down gives -1, and -2 for -256.
    EXPECT_EQ(marvek::TickSpread::PositionsPerTick(-1), -1);
    EXPECT_EQ(marvek::TickSpread::PositionsPerTick(-256), -2);
}

} // namespace
