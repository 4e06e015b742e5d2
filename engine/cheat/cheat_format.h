#pragma once

#include "layout/console.h"
#include "layout/layout_format.h"
#include "layout/memory_layout.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvek {

// The cheat files this program writes: mGBA's .cheats (GBA CodeBreaker and
// plain codes, Game Boy GameShark codes), RetroArch's .cht with the same
// codes for its mGBA core and of Action Replay DS codes for its DeSmuME
// core, FCEUX's .cht (one byte a line), and RetroArch's
// .cht of its own memory cheats, which RetroArch applies itself to the
// system RAM a core exposes (bsnes-mercury, Beetle PCE Fast, Nestopia).
enum class CheatFormat { Mgba, RetroArch, Fceux, RetroArchMemory, RetroArchDesmume };

// "mgba", "retroarch", "fceux", "retroarch-memory", "retroarch-desmume": the
// names --format takes.
std::string_view CheatFormatName(CheatFormat format);
// The format of a name, matched without regard to case.
std::optional<CheatFormat> CheatFormatNamed(std::string_view name);
// Every format, in the order of their names' list.
const std::vector<CheatFormat>& CheatFormats();
// What the format's codes are for: "Game Boy Advance and Game Boy codes",
// "NES codes", "the system RAM of a RetroArch core", "Nintendo DS Action
// Replay codes".
std::string CheatFormatCodesText(CheatFormat format);
// "mgba, retroarch and fceux".
std::string CheatFormatNamesText(const std::vector<CheatFormat>& formats);

// The formats whose files the emulator of a layout's states loads: its own
// code cheats (mGBA's, also those RetroArch's mGBA core applies; FCEUX's;
// the Action Replay codes RetroArch's DeSmuME core applies),
// and RetroArch's memory cheats where the layout knows where its regions
// lie in the system RAM the core exposes (MemoryRegion::CoreRam).
std::vector<CheatFormat> CheatFormatsFor(const MemoryLayout& layout);
// The same for any state of a row, as far as the row says: the memory
// cheats where its emulator is a core that exposes its system RAM.
std::vector<CheatFormat> CheatFormatsFor(const LayoutFormat& row);
// Why `format` does not fit the layout's states, naming those that do;
// nothing when it fits.
std::optional<std::string> CheatFormatMisfit(const MemoryLayout& layout, CheatFormat format);

} // namespace marvek
