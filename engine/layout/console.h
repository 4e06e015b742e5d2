#pragma once

#include <cstdint>
#include <string>

namespace marvek {

// The system whose memory a layout maps: it decides how bus addresses are
// written and which cheat formats can be made for it.
enum class Console { GameBoyAdvance, GameBoy, Nes };

// "Game Boy Advance", "Game Boy", "NES".
std::string ConsoleName(Console console);

// A bus address as the system's players and tools write it: eight hex
// digits for the GBA ("0x02000A4C"), four for the Game Boy ("0xD123"), and
// for the NES the 6502's "$0123", which FCEUX's debugger, hex editor and
// RAM search show.
std::string BusAddressText(Console console, std::uint32_t address);

} // namespace marvek
