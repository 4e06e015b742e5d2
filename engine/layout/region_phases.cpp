/*
 * Passes each region's offset range to the scan's alignment phases, paired with the bus address it
 * starts at.
 */
#include "layout/region_phases.h"

namespace marvek {

AlignmentPhases RegionPhases(const MemoryLayout& layout)
{
    AlignmentPhases phases;
    for (const MemoryRegion& region : layout.Regions()) {
        phases.Add(static_cast<std::int64_t>(region.Offset), static_cast<std::int64_t>(region.End()), region.BusBase);
    }
    return phases;
}

} // namespace marvek
