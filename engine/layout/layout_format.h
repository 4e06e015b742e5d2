#pragma once

#include "io/input_file.h"
#include "layout/console.h"
#include "layout/emulator.h"
#include "layout/memory_region.h"
#include "layout/state_container.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// One row of the layout table: a state format whose memory layout is fixed
// and published, and has been checked on states the emulator wrote.
struct LayoutFormat {
    // How the first bytes of a decoded state are read to find its regions.
    static constexpr std::size_t HeadSize = 16;

    // As users know it: "mGBA GBA state".
    std::string Name;
    Console System = Console::GameBoyAdvance;
    // The containers its states come in; a state in any other is not taken
    // for one, however its bytes look.
    std::vector<StateContainer> Containers;
    // Whether the decoded state's first bytes (up to HeadSize, fewer for a
    // shorter state) and its size are this format's.
    bool (*Recognises)(const unsigned char* head, std::size_t length, std::uint64_t size) = nullptr;
    // The bytes of the format's own state; what follows them (mGBA's
    // extdata: the game's save data) has no address. 0: the whole content.
    std::uint64_t Span = 0;
    // Its regions, where they lie at fixed offsets.
    std::vector<MemoryRegion> Regions;
    // Else, where they lie at fixed offsets but depend on the machine the
    // first bytes name (mGBA's Game Boy model), the regions of that machine.
    std::vector<MemoryRegion> (*RegionsOfHead)(const unsigned char* head, std::size_t length) = nullptr;
    // Else the regions read from the state itself, or nothing when the
    // state does not hold them where the format puts them.
    std::optional<std::vector<MemoryRegion>> (*FindRegions)(InputFile& content, std::uint64_t size) = nullptr;
    // What the bytes of the format's own state that no region covers are,
    // after "part of the state's own structure": "(its header and ...)".
    const char* Structure = "";
    // How the console stores its values of more than one byte: every region
    // of the layout has this order (the Mega Drive's 68000: high byte first).
    MemoryRegion::ByteOrder Order = MemoryRegion::ByteOrder::Little;
    // Why a state that Recognises takes for this format gets no layout when
    // FindRegions does not find its regions, after "this state begins as
    // a NAME but": what it breaks ("its size fits no ..."). Empty: such a
    // state gets the reason of every state without a layout.
    const char* Broken = "";
    // The emulator that writes these states, whose cheat files fit them.
    Emulator WrittenBy = Emulator::Unnamed;
};

} // namespace marvek
