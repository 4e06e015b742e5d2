#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marvek {

// One stretch of a decoded state that holds a piece of the console's memory:
// `Size` bytes from decoded offset `Offset` are the bus addresses from
// `BusBase` on. A banked memory is one region a bank, all under one name;
// `Bank` is set where the address alone does not say which bank it is.
struct MemoryRegion {
    enum class ByteOrder { Little, Big };
    // Whose addresses `BusBase` counts: the CPU's bus (the only addresses a
    // cheat can write), the NES picture processor's own bus ("PPU $3F00"),
    // or a memory no bus reaches, numbered by its bytes (the NES's OAM,
    // "OAM $00").
    enum class Space { Cpu, Ppu, Index };

    std::string Name;
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
    std::uint32_t BusBase = 0;
    ByteOrder Order = ByteOrder::Little;
    std::optional<int> Bank;
    Space Addressed = Space::Cpu;
    // Where the region starts in the memory a libretro core exposes as its
    // system RAM (the regions it marks so, joined in order), from which
    // RetroArch's own memory cheats count their addresses; nothing when the
    // core does not expose it.
    std::optional<std::uint64_t> CoreRam;
    // Whether the region is the console's work RAM, where a game keeps its
    // own variables (not video memory, OAM, palette, I/O or battery RAM):
    // the ranking of the candidates lists offsets in it first.
    bool WorkRam = false;

    std::uint64_t End() const { return Offset + Size; }
    bool Holds(std::uint64_t offset) const { return offset >= Offset && offset - Offset < Size; }
    bool OnCpuBus() const { return Addressed == Space::Cpu; }

    bool operator==(const MemoryRegion&) const = default;
};

} // namespace marvek
