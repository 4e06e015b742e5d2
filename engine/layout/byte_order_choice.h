#pragma once

#include "layout/memory_layout.h"
#include "layout/memory_region.h"

#include <string>
#include <string_view>

namespace marvek {

// The byte order values are read and written in: the one the user asked
// for, else the one of the state whose layout decides (File 1 of a scan, the
// state of a patch): a console that stores its values high byte first (the
// Mega Drive's 68000) has them read so unasked. Without a layout, and for
// files compared raw, low byte first.
class ByteOrderChoice {
public:
    enum class Asked { Nothing, LowFirst, HighFirst };

    // `layout` may be null: a state with no known layout, or none read.
    ByteOrderChoice(const MemoryLayout* layout, Asked asked);

    // Whether values are read high byte first (ValueType::BigEndian).
    bool BigEndian() const { return Big; }
    // Whether the layout chose high byte first unasked: a front end says so
    // once (Note).
    bool ByLayout() const { return FromLayout; }
    // What a front end says then, after the state's name: "is a Mednafen
    // Mega Drive state: its values are `done` high byte first"; empty
    // unless ByLayout().
    std::string Note(std::string_view done) const;

    // "high byte first", "low byte first".
    static std::string OrderText(MemoryRegion::ByteOrder order);

private:
    bool Big = false;
    bool FromLayout = false;
    std::string LayoutName;
};

} // namespace marvek
