#pragma once

#include <cstdint>

namespace marvek {

// How a running scan reaches the screen: BeginProgress once before the first
// position, then Tick(1), Tick(2), ... as the scan advances.
class ProgressSink {
public:
    // The ticks across a whole progress bar: a scan of N windows ticks every
    // N / BarTicks positions (rounded down), so tick BarTicks comes at or
    // near its end. A scan of fewer windows ticks at each of them, and
    // between BarTicks and 2 BarTicks windows ticks come past the bar's end.
    static constexpr int BarTicks = 255;

    virtual ~ProgressSink() = default;
    virtual void BeginProgress() = 0;
    virtual void Tick(std::int64_t k) = 0;
};

} // namespace marvek
