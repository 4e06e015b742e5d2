#include "layout/mednafen_table.h"

#include "layout/mednafen_sections.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace marvek {

namespace {

using Order = MemoryRegion::ByteOrder;

// One memory of a system: the entry that holds it and its size, the name
// and bus address of its first `Mapped` bytes (all of them when 0), and
// where it starts in the system RAM a libretro core built from Mednafen
// exposes (for RetroArch's memory cheats), if it does, and whether it is the
// console's work RAM.
struct MednafenMemory {
    const char* Section = "";
    const char* Entry = "";
    std::uint64_t Size = 0;
    const char* Region = "";
    std::uint32_t Base = 0;
    std::uint64_t Mapped = 0;
    std::optional<std::uint64_t> CoreRam;
    bool WorkRam = false;  // the console's work RAM
};

// One system: the layout row's name, its console and byte order, the
// container its states come in (Mednafen's own files, or RetroArch's MEM
// block for the cores), the count of input ports its states record (the
// entries of section MDFNRINP; 0: any), and its memories. The first memory
// is the system's: a state without that entry, of that size, is no state of
// it. The others are named where the state holds them at their size.
struct MednafenSystem {
    const char* Name;
    Console System;
    Order Bytes;
    StateContainer Container;
    std::size_t Ports;
    std::array<MednafenMemory, 6> Memories;
};

// The section where Mednafen records the devices on the input ports, one
// entry a port.
constexpr const char* InputSection = "MDFNRINP";

// Each row checked on states the emulator wrote: test cartridges that store
// known values at the first and last bytes of every memory (markers, and a
// value that grows every frame), their states saved by Debian's mednafen
// 1.29 and RetroArch 1.14's Beetle PCE Fast core, the values found at the
// entries' first and last bytes, and patched values loaded by the emulator
// and read back grown.
// - The PC Engine's 8 KiB of RAM, at its physical address $1F0000; the
//   Beetle core exposes it as its system RAM.
// - The SNES (mednafen's snes_faust): its 128 KiB of WRAM at $7E0000.
//   Mednafen's other SNES module (`snes`) keeps all its memory in one blob
//   (DATA/OmniCat) with no names inside, so its states have no layout.
// - The GBA: the memories of the probe cartridge's states, and the hunt's
//   health at EWRAM 0x02000A4C. Mednafen keeps 128 KiB for VRAM, of which
//   the bus reaches the first 96.
// - The Master System and the Game Gear (mednafen's sms and gg): the Z80's
//   8 KiB of RAM at $C000. Their states hold the same sections and entries
//   but for the input ports: two on the Master System, one on the Game Gear.
constexpr MednafenSystem MednafenSystems[] = {
    {"Mednafen Mega Drive state", Console::MegaDrive, Order::Big, StateContainer::File, 0,
     {{{"MAIN", "work_ram", 0x10000, "RAM", 0xFF0000, 0, std::nullopt, true}}}},
    {"Mednafen PC Engine state", Console::PcEngine, Order::Little, StateContainer::File, 0,
     {{{"MAIN", "BaseRAM", 0x2000, "RAM", 0x1F0000, 0, std::nullopt, true}}}},
    {"Beetle PCE Fast state", Console::PcEngine, Order::Little, StateContainer::RastateMem, 0,
     {{{"MAIN", "BaseRAM", 0x2000, "RAM", 0x1F0000, 0, 0, true}}}},
    {"Mednafen SNES state", Console::Snes, Order::Little, StateContainer::File, 0,
     {{{"SNES", "WRAM", 0x20000, "WRAM", 0x7E0000, 0, std::nullopt, true}}}},
    {"Mednafen GBA state", Console::GameBoyAdvance, Order::Little, StateContainer::File, 0,
     {{{"RAM", "workRAM", 0x40000, "EWRAM", 0x02000000, 0, std::nullopt, true},
       {"RAM", "internalRAM", 0x8000, "IWRAM", 0x03000000, 0, std::nullopt, true},
       {"RAM", "ioMem", 0x400, "I/O", 0x04000000, 0, std::nullopt},
       {"RAM", "paletteRAM", 0x400, "palette", 0x05000000, 0, std::nullopt},
       {"RAM", "vram", 0x20000, "VRAM", 0x06000000, 0x18000, std::nullopt},
       {"RAM", "oam", 0x400, "OAM", 0x07000000, 0, std::nullopt}}}},
    {"Mednafen Master System state", Console::MasterSystem, Order::Little, StateContainer::File, 2,
     {{{"MAIN", "RAM", 0x2000, "RAM", 0xC000, 0, std::nullopt, true}}}},
    {"Mednafen Game Gear state", Console::GameGear, Order::Little, StateContainer::File, 1,
     {{{"MAIN", "RAM", 0x2000, "RAM", 0xC000, 0, std::nullopt, true}}}},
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
    if (system.Ports != 0) {
        const std::size_t ports = static_cast<std::size_t>(std::count_if(
            walk.Entries.begin(), walk.Entries.end(),
            [](const MednafenSections::Entry& entry) { return entry.Section == InputSection; }));
        if (ports != system.Ports) {
            return std::nullopt;
        }
    }
    std::vector<MemoryRegion> regions;
    for (const MednafenMemory& memory : system.Memories) {
        if (memory.Size == 0) {
            break;
        }
        const MednafenSections::Entry* entry = MednafenSections::Find(walk, memory.Section, memory.Entry);
        if (entry != nullptr && entry->Size == memory.Size) {
            const std::uint64_t mapped = memory.Mapped != 0 ? memory.Mapped : memory.Size;
            regions.push_back({memory.Region, entry->Offset, mapped, memory.Base, system.Bytes, std::nullopt,
                               MemoryRegion::Space::Cpu, memory.CoreRam, memory.WorkRam});
        } else if (&memory == &system.Memories[0]) {
            return std::nullopt;
        }
    }
    return regions;
}

// Whose states a row's are: in RetroArch's MEM block, those of the core
// built from Mednafen (Beetle PCE Fast, the one such core Debian ships);
// else Mednafen's own.
constexpr Emulator WriterOf(const MednafenSystem& system)
{
    return system.Container == StateContainer::RastateMem ? Emulator::BeetlePceFast : Emulator::Mednafen;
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
                         MednafenSystems[Index].Bytes,
                         "",
                         WriterOf(MednafenSystems[Index])}...};
}

} // namespace

std::vector<LayoutFormat> MednafenTable::Formats()
{
    return MakeFormats(std::make_index_sequence<std::size(MednafenSystems)>());
}

} // namespace marvek
