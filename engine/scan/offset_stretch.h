#pragma once

#include <cstdint>

namespace marvek {

// A run of decoded offsets [Start, End) that a scan over several types
// tests densely: a lane's window takes part only where it lies wholly
// inside one stretch.
struct OffsetStretch {
    std::int64_t Start = 0;
    std::int64_t End = 0;  // one past the last offset
    bool operator==(const OffsetStretch&) const = default;
};

} // namespace marvek
