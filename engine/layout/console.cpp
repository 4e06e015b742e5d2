/*
 * Turns a console into its name and a bus address into that console's notation, each through a
 * switch over the enumerators.
 */
#include "layout/console.h"

#include <cstdio>

namespace marvek {

std::string ConsoleName(Console console)
{
    switch (console) {
    case Console::GameBoyAdvance: return "Game Boy Advance";
    case Console::GameBoy: return "Game Boy";
    case Console::Nes: return "NES";
    case Console::Snes: return "SNES";
    case Console::PcEngine: return "PC Engine";
    case Console::MegaDrive: return "Mega Drive";
    case Console::NintendoDs: return "Nintendo DS";
    case Console::MasterSystem: return "Master System";
    case Console::GameGear: return "Game Gear";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

std::string BusAddressText(Console console, std::uint32_t address)
{
    // Room for the longest result: 0x, eight digits and the closing zero take 11. The widths are
    // minimums, so 0x12345 under $%04X becomes $12345.
    char text[16];
    switch (console) {
    case Console::GameBoyAdvance:
    case Console::NintendoDs: std::snprintf(text, sizeof text, "0x%08X", address); break;
    case Console::GameBoy: std::snprintf(text, sizeof text, "0x%04X", address); break;
    case Console::Nes:
    case Console::MasterSystem:
    case Console::GameGear: std::snprintf(text, sizeof text, "$%04X", address); break;
    case Console::Snes:
    case Console::PcEngine:
    case Console::MegaDrive: std::snprintf(text, sizeof text, "$%06X", address); break;
    }
    return text;
}

} // namespace marvek
