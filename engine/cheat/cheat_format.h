#pragma once

#include "layout/console.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvek {

// The cheat files this program writes: mGBA's .cheats (GBA CodeBreaker and
// plain codes), RetroArch's .cht with the same codes for its mGBA core, and
// FCEUX's .cht (one byte a line).
enum class CheatFormat { Mgba, RetroArch, Fceux };

// "mgba", "retroarch", "fceux": the names --format takes.
std::string_view CheatFormatName(CheatFormat format);
// The format of a name, matched without regard to case.
std::optional<CheatFormat> CheatFormatNamed(std::string_view name);
// "mgba, retroarch and fceux".
std::string CheatFormatNamesText(const std::vector<CheatFormat>& formats);
// The formats whose codes the console's emulators load. None for the Game
// Boy: its codes (GameShark, Game Genie) are not written here.
std::vector<CheatFormat> CheatFormatsFor(Console console);

} // namespace marvek
