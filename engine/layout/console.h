#pragma once

#include <cstdint>
#include <string>

namespace marvek {

// The system whose memory a layout maps: it decides how bus addresses are
// written and which cheat formats can be made for it.
enum class Console {
    GameBoyAdvance,
    GameBoy,
    Nes,
    Snes,
    PcEngine,
    MegaDrive,
    NintendoDs,
    MasterSystem,
    GameGear,
};

// "Game Boy Advance", "Game Boy", "NES".
std::string ConsoleName(Console console);

// A bus address as the system's players and tools write it: eight hex
// digits for the GBA and the DS ("0x02000A4C"), four for the Game Boy
// ("0xD123"); for the NES the 6502's "$0123", which FCEUX's debugger, hex
// editor and RAM search show, and the same "$" and four digits for the Z80
// of the Master System and the Game Gear; six for the 24-bit buses of the
// SNES ("$7E0102", bank and address), the PC Engine ("$1F0102", the
// physical address its memory editors and cheats use) and the Mega Drive's
// 68000 ("$FF0102").
std::string BusAddressText(Console console, std::uint32_t address);

} // namespace marvek
