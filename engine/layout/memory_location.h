#pragma once

#include "layout/memory_region.h"

#include <cstdint>

namespace marvek {

// Where one decoded offset of a state lies in the console's memory.
struct MemoryLocation {
    enum class Kind {
        InRegion, // Region and Address are set
        NoRegion, // an offset of the state that no region covers
        PastEnd,  // beyond the decoded state's last byte
    };
    Kind Where = Kind::NoRegion;
    const MemoryRegion* Region = nullptr; // into the layout's regions
    std::uint32_t Address = 0;
};

} // namespace marvek
