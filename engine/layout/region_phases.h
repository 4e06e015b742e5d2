#pragma once

#include "layout/memory_layout.h"
#include "scan/alignment_phases.h"

namespace marvek {

// Where a scan of states of this layout counts the alignment from: each
// region from its bus address, so that a 2-byte value at an even address is
// aligned wherever the region lies in the state. The offsets in no region
// count from the state's start.
AlignmentPhases RegionPhases(const MemoryLayout& layout);

} // namespace marvek
