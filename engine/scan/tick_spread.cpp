/*
 * Floors the tick size and guards the total.
 */
#include "scan/tick_spread.h"

#include <algorithm>

namespace marvek {

// With a total of 0, Reach(0) would send every tick at once.
TickSpread::TickSpread(ProgressSink& progress, std::int64_t total)
    : Progress(progress), Total(std::max<std::int64_t>(total, 1))
{
}

std::int64_t TickSpread::PositionsPerTick(std::int64_t windows)
{
    constexpr std::int64_t ticks = ProgressSink::BarTicks;
    // Division truncates toward zero, so negatives round separately: -1 gives -1, not 0.
    return windows >= 0 ? windows / ticks : -((-windows + ticks - 1) / ticks);
}

} // namespace marvek
