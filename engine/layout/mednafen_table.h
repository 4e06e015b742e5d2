#pragma once

#include "layout/layout_format.h"

#include <vector>

namespace marvek {

// The rows of the layout table for Mednafen's states, one a system: every
// system's state is the same format (MednafenSections), told apart by the
// entries that hold its memory, so one reader serves them all and a system
// is added as a row of `MednafenSystems` in mednafen_table.cpp.
class MednafenTable {
public:
    static std::vector<LayoutFormat> Formats();
};

} // namespace marvek
