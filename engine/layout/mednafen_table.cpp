#include "layout/mednafen_table.h"

#include "layout/mednafen_sections.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace marvek {

namespace {

using Order = MemoryRegion::ByteOrder;

// One memory of a system: the entry that holds it, its size, its name and
// bus address, and where it starts in the system RAM a libretro core built
// from Mednafen exposes (for RetroArch's memory cheats), if it does.
struct MednafenMemory {
    const char* Section;
    const char* Entry;
    std::uint64_t Size;
    const char* Region;
    std::uint32_t Base;
    std::optional<std::uint64_t> CoreRam;
};

// One system: the layout row's name, its console and byte order, the
// container its states come in (Mednafen's own files, or RetroArch's MEM
// block for the cores), and its memories. The first memory is the
// system's: a state without that entry, of that size, is no state of it.
// The others are named where the state holds them at their size.
struct MednafenSystem {
    const char* Name;
    Console System;
    Order Bytes;
    StateContainer Container;
    std::array<MednafenMemory, 2> Memories;
    std::size_t MemoryCount;
};

// Each row checked on states the emulator wrote: test cartridges that store
// markers at the first and last bytes of the memory and a value that grows
// every frame, their states saved by Debian's mednafen 1.29 (and RetroArch
// 1.14's Beetle PCE Fast core), the markers found at the entries' first and
// last bytes and patched values loaded by the emulator and read back grown.
constexpr MednafenSystem MednafenSystems[] = {
    {"Mednafen Mega Drive state", Console::MegaDrive, Order::Big, StateContainer::File,
     {{{"MAIN", "work_ram", 0x10000, "RAM", 0xFF0000, std::nullopt}}}, 1},
};

// What a Mednafen state holds besides the memories of the table.
constexpr const char* MednafenStructure =
    "(its header, the names and sizes of its sections and entries, and the entries of the CPU's registers and "
    "the other hardware)";

bool IsMednafenState(const unsigned char* head, std::size_t length, std::uint64_t)
{
    return MednafenSections::HasMagic(head, length);
}

template <std::size_t Index>
std::optional<std::vector<MemoryRegion>> MednafenRegions(InputFile& content, std::uint64_t size)
{
    const MednafenSystem& system = MednafenSystems[Index];
    const MednafenSections::Walk walk = MednafenSections::Read(content, size);
    if (!walk.Error.empty()) {
        return std::nullopt;
    }
    std::vector<MemoryRegion> regions;
    for (std::size_t i = 0; i < system.MemoryCount; ++i) {
        const MednafenMemory& memory = system.Memories[i];
        const MednafenSections::Entry* entry = MednafenSections::Find(walk, memory.Section, memory.Entry);
        if (entry != nullptr && entry->Size == memory.Size) {
            regions.push_back({memory.Region, entry->Offset, memory.Size, memory.Base, system.Bytes, std::nullopt,
                               MemoryRegion::Space::Cpu, memory.CoreRam});
        } else if (i == 0) {
            return std::nullopt;
        }
    }
    return regions;
}

template <std::size_t... Index>
std::vector<LayoutFormat> MakeFormats(std::index_sequence<Index...>)
{
    return {LayoutFormat{MednafenSystems[Index].Name,
                         MednafenSystems[Index].System,
                         {MednafenSystems[Index].Container},
                         IsMednafenState,
                         0,
                         {},
                         nullptr,
                         MednafenRegions<Index>,
                         MednafenStructure,
                         MednafenSystems[Index].Bytes}...};
}

} // namespace

std::vector<LayoutFormat> MednafenTable::Formats()
{
    return MakeFormats(std::make_index_sequence<std::size(MednafenSystems)>());
}

} // namespace marvek
