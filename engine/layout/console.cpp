/*
 * Turns a console into its display name and a bus address into that console's notation, with one
 * switch case for each enumerator and no shared state.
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
    }
    return {};
}

std::string BusAddressText(Console console, std::uint32_t address)
{
    // The longest form, "0x" with eight digits, takes 11 bytes with its end. The widths are
    // minimums: 0x12345 with "%04X" keeps all five digits.
    char text[16];
    switch (console) {
    case Console::GameBoyAdvance: std::snprintf(text, sizeof text, "0x%08X", address); break;
    case Console::GameBoy: std::snprintf(text, sizeof text, "0x%04X", address); break;
    case Console::Nes: std::snprintf(text, sizeof text, "$%04X", address); break;
    }
    return text;
}

} // namespace marvek
