#pragma once

#include "layout/compared_span.h"
#include "layout/console.h"
#include "layout/layout_format.h"
#include "layout/memory_location.h"
#include "layout/memory_region.h"
#include "layout/region_selection.h"
#include "scan/offset_stretch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// The memory layout of one decoded state: which of its offsets hold which
// piece of the console's memory, at which bus address. Made by LayoutTable.
class MemoryLayout {
public:
    MemoryLayout(const LayoutFormat& format, std::vector<MemoryRegion> regions, std::uint64_t contentSize);

    // Status.
    const LayoutFormat& Format() const { return *Row; }
    // "mGBA GBA state".
    const std::string& Name() const { return Row->Name; }
    Console System() const { return Row->System; }
    // The console's byte order, which each of its regions has.
    MemoryRegion::ByteOrder Order() const { return Row->Order; }
    // In the order of their offsets.
    const std::vector<MemoryRegion>& Regions() const { return RegionList; }
    // The decoded offsets of the regions of the console's work RAM, in
    // increasing order: what a ranking of a hunt's survivors lists first.
    std::vector<OffsetStretch> WorkRamStretches() const;
    // The decoded state's size.
    std::uint64_t ContentSize() const { return Size; }
    // The bytes of the format's own state (at most the content's size): what
    // two states of this layout have in common.
    std::uint64_t Span() const;

    // Where `offset` lies.
    MemoryLocation Locate(std::uint64_t offset) const;
    // A line of --where: "0x21A4C EWRAM 0x02000A4C", "0x5523 WRAM bank 1
    // 0xD123", "0x28 in no region"; for an offset past the end, the reason
    // ("0x70000 lies past the end of the state (397,312 bytes)").
    std::string WhereLine(std::uint64_t offset) const;
    // Where an offset in a region lies, without the offset: "EWRAM
    // 0x02000A4C", "WRAM bank 1 0xD123"; empty for one in no region.
    // For the NES's picture processor, "palette PPU $3F00", and its OAM by
    // the byte's number, "OAM $00".
    std::string AddressText(std::uint64_t offset) const;
    // The address alone, as it is copied: "0x02000A4C", "$0123", "PPU
    // $3F00", "OAM $00"; empty for an offset in no region.
    std::string AddressAlone(std::uint64_t offset) const;

    // Why a patch must not write `width` bytes at `offset` unasked: the
    // first of them in no region, and what the state holds there ("0x4A is
    // in no memory region of this FCEUX state but part of the state's own
    // structure (...)"); empty when each lies in a region or past the end.
    std::string OutsideRegions(std::uint64_t offset, std::uint64_t width) const;

    // The region names, each once, in the order of their offsets.
    std::vector<std::string> RegionNames() const;
    // "I/O, palette, OAM, VRAM, IWRAM, EWRAM".
    std::string RegionNamesText() const;
    // The regions named in a comma-separated list ("IWRAM,EWRAM"), matched
    // without regard to case; a name the layout does not have is refused
    // with the names it has.
    RegionSelection Select(const std::string& names) const;

    // How two states are compared when both have this layout: over the
    // format's span, with a note when either holds more after it. Nothing
    // for two different layouts, or two whose regions lie apart.
    std::optional<ComparedSpan> SharedSpan(const MemoryLayout& other) const;
    // The same for any number of states, in the order of the files: for two,
    // SharedSpan; for more, the note names each file that holds more after
    // the span ("File 4"). Nothing when any of them has another layout.
    static std::optional<ComparedSpan> SharedSpan(const std::vector<const MemoryLayout*>& layouts);

    // "0x21A4C": how decoded offsets are written.
    static std::string OffsetText(std::uint64_t offset);

private:
    const LayoutFormat* Row;
    std::vector<MemoryRegion> RegionList;
    std::uint64_t Size;
};

} // namespace marvek
