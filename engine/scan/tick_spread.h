#pragma once

#include "scan/progress_sink.h"

#include <cstdint>

namespace marvek {

// Spreads the bar's ticks (ProgressSink::BarTicks) over a piece of work.
// Work counted in parts: once `done` of `total` parts are done, ticks 1 to
// done * BarTicks / total (rounded down, at most BarTicks) have been sent,
// each once and in order. A scan over positions instead ticks every
// PositionsPerTick of them, past the bar's end where it has few positions.
class TickSpread {
public:
    TickSpread(ProgressSink& progress, std::int64_t total);

    // The positions per tick of a scan of `windows` positions: rounded down,
    // also for a negative number.
    static std::int64_t PositionsPerTick(std::int64_t windows);

    // Sends the ticks due at `done` that were not sent yet: tick k once
    // done / total reaches k / BarTicks. Inline and without a division, as
    // the steps reach once a candidate.
    void Reach(std::int64_t done)
    {
        while (Sent < ProgressSink::BarTicks && done * ProgressSink::BarTicks >= (Sent + 1) * Total) {
            Progress.Tick(++Sent);
        }
    }

private:
    ProgressSink& Progress;
    std::int64_t Total;
    std::int64_t Sent = 0;
};

} // namespace marvek
