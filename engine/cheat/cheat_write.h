#pragma once

#include "layout/memory_region.h"

#include <cstdint>
#include <optional>

namespace marvek {

// One constant write of a cheat: `Width` bytes (1, 2 or 4) at bus address
// `Address` always hold `Value`, stored in the memory's byte order. `Bank`
// is the region's bank where the address alone does not say which it is;
// `CoreRam` where the address lies in the memory a libretro core exposes as
// its system RAM (MemoryRegion::CoreRam), for RetroArch's memory cheats.
struct CheatWrite {
    std::uint32_t Address = 0;
    int Width = 1;
    std::uint32_t Value = 0;
    MemoryRegion::ByteOrder Order = MemoryRegion::ByteOrder::Little;
    std::optional<int> Bank;
    std::optional<std::uint64_t> CoreRam;

    bool operator==(const CheatWrite&) const = default;
};

} // namespace marvek
