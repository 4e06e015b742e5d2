#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

namespace marvek {

// A candidate of a scan over several types: an offset and the lane (the
// index into ScanSettings::Lanes) whose type is read there. Lists of them
// are ordered by offset, then lane.
struct TypedOffset {
    std::int64_t Offset = 0;
    std::size_t Lane = 0;
    bool operator==(const TypedOffset&) const = default;
    auto operator<=>(const TypedOffset&) const = default;
};

} // namespace marvek
