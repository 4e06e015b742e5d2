#pragma once

#include "layout/console.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvek {

// The cheat files this program writes: mGBA's .cheats (GBA CodeBreaker and
// plain codes, Game Boy GameShark codes), RetroArch's .cht with the same
// codes for its mGBA core, and FCEUX's .cht (one byte a line).
enum class CheatFormat { Mgba, RetroArch, Fceux };

// "mgba", "retroarch", "fceux": the names --format takes.
std::string_view CheatFormatName(CheatFormat format);
// The format of a name, matched without regard to case.
std::optional<CheatFormat> CheatFormatNamed(std::string_view name);
// What the format's codes are for: "Game Boy Advance and Game Boy codes",
// "NES codes".
std::string CheatFormatCodesText(CheatFormat format);
// "mgba, retroarch and fceux".
std::string CheatFormatNamesText(const std::vector<CheatFormat>& formats);
// The formats whose codes the console's emulators load.
std::vector<CheatFormat> CheatFormatsFor(Console console);

} // namespace marvek
