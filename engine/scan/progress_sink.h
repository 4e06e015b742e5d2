#pragma once

#include <cstdint>

namespace marvek {

// How a running scan reaches the screen: BeginProgress once before the first
// position, then Tick(1), Tick(2), ... as the scan advances.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void BeginProgress() = 0;
    virtual void Tick(std::int64_t k) = 0;
};

} // namespace marvek
