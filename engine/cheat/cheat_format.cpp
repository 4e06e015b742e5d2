/*
 * Works out which cheat file formats suit a save state, and explains why one does not. A table
 * keyed by emulator gives the code formats its states take and whether its system RAM is exposed;
 * a second mapping gives the consoles a code format is written for. Crossing the two yields the
 * formats for a layout row, and the overload for a whole layout then drops the memory cheats when
 * no region has a place in core RAM. The misfit text starts from that same list, so the verdict
 * and its explanation agree.
 */
#include "cheat/cheat_format.h"

#include <algorithm>
#include <cctype>

namespace marvek {

namespace {

// What an emulator's states take: its own code cheats, and whether it is a
// RetroArch core that exposes its system RAM; when it is not, why
// RetroArch's memory cheats cannot write it.
struct EmulatorCheats {
    Emulator Of;
    std::vector<CheatFormat> Codes;
    bool ExposesSystemRam;
    // Read just where ExposesSystemRam is false, so the rows that expose it hold "".
    // CheatFormatMisfit puts it after a colon, hence a clause without a capital or a full stop.
    const char* NoSystemRam;
};

// The table is a static built on the first call, so the row references that CheatsOf hands out
// stay valid.
const std::vector<EmulatorCheats>& EmulatorTable()
{
    static const std::vector<EmulatorCheats> table = {
        {Emulator::Mgba, {CheatFormat::Mgba, CheatFormat::RetroArch}, false,
         "the mGBA core exposes no system RAM for RetroArch's memory cheats to write"},
        {Emulator::Fceux, {CheatFormat::Fceux}, false,
         "RetroArch's memory cheats write a core's system RAM, and this is a state of FCEUX"},
        {Emulator::BsnesMercury, {}, true, ""},
        {Emulator::BeetlePceFast, {}, true, ""},
        {Emulator::Nestopia, {}, true, ""},
        {Emulator::DeSmuME, {CheatFormat::RetroArchDesmume}, false,
         "the DeSmuME core exposes no system RAM for RetroArch's memory cheats to write"},
        {Emulator::Mednafen, {}, false,
         "RetroArch's memory cheats write a core's system RAM, and this is a state of Mednafen itself"},
    };
    return table;
}

// An emulator without a row gets a row with no codes and no exposed RAM, so callers need no null
// check and simply find that no format fits.
const EmulatorCheats& CheatsOf(Emulator emulator)
{
    static const EmulatorCheats none = {
        Emulator::Unnamed, {}, false, "the emulator of this state exposes no system RAM for RetroArch's memory cheats "
                                      "to write"};
    for (const EmulatorCheats& row : EmulatorTable()) {
        if (row.Of == emulator) {
            return row;
        }
    }
    return none;
}

// The consoles whose codes a code format writes; none for the memory cheats.
std::vector<Console> ConsolesOf(CheatFormat format)
{
    // The memory cheats depend on the core and not on the console, so they break out to the empty
    // list.
    switch (format) {
    case CheatFormat::Mgba:
    case CheatFormat::RetroArch: return {Console::GameBoyAdvance, Console::GameBoy};
    case CheatFormat::Fceux: return {Console::Nes};
    case CheatFormat::RetroArchDesmume: return {Console::NintendoDs};
    case CheatFormat::RetroArchMemory: break;
    }
    return {};
}

// Whose cheat file a code format is.
const char* OwnerOf(CheatFormat format)
{
    // Possessive forms, because CheatFormatMisfit writes " cheat file" straight after them.
    switch (format) {
    case CheatFormat::Mgba: return "mGBA's";
    case CheatFormat::RetroArch: return "RetroArch's mGBA core's";
    case CheatFormat::Fceux: return "FCEUX's";
    case CheatFormat::RetroArchDesmume: return "RetroArch's DeSmuME core's";
    case CheatFormat::RetroArchMemory: break;
    }
    return "RetroArch's";
}

// One region with a known place in core RAM is enough; which writes fall inside it is not decided
// here.
bool HasCoreRam(const MemoryLayout& layout)
{
    return std::any_of(layout.Regions().begin(), layout.Regions().end(),
                       [](const MemoryRegion& region) { return region.CoreRam.has_value(); });
}

} // namespace

// The views point at string literals, so they outlive the call. The names must stay in lower case,
// since CheatFormatNamed lowers only the text it is given.
std::string_view CheatFormatName(CheatFormat format)
{
    switch (format) {
    case CheatFormat::Mgba: return "mgba";
    case CheatFormat::RetroArch: return "retroarch";
    case CheatFormat::Fceux: return "fceux";
    case CheatFormat::RetroArchMemory: return "retroarch-memory";
    case CheatFormat::RetroArchDesmume: return "retroarch-desmume";
    }
    return {};
}

const std::vector<CheatFormat>& CheatFormats()
{
    // CheatFormatNamed searches this list, so a format left out of it could not be found by name.
    // With two names alike, the earlier entry would win.
    static const std::vector<CheatFormat> all = {CheatFormat::Mgba, CheatFormat::RetroArch, CheatFormat::Fceux,
                                                 CheatFormat::RetroArchMemory, CheatFormat::RetroArchDesmume};
    return all;
}

std::optional<CheatFormat> CheatFormatNamed(std::string_view name)
{
    for (const CheatFormat format : CheatFormats()) {
        const std::string_view known = CheatFormatName(format);
        // The sizes are compared first because std::equal takes its length from `known` alone and
        // would read past the end of a shorter `name`.
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                // std::tolower is undefined for negative values other than EOF, so a char is made
                // unsigned first.
                return a == std::tolower(static_cast<unsigned char>(b));
            })) {
            return format;
        }
    }
    return std::nullopt;
}

std::string CheatFormatCodesText(CheatFormat format)
{
    switch (format) {
    case CheatFormat::Mgba:
    case CheatFormat::RetroArch: return "Game Boy Advance and Game Boy codes";
    case CheatFormat::Fceux: return "NES codes";
    case CheatFormat::RetroArchMemory: return "the system RAM of a RetroArch core";
    case CheatFormat::RetroArchDesmume: return "Nintendo DS Action Replay codes";
    }
    return {};
}

std::string CheatFormatNamesText(const std::vector<CheatFormat>& formats)
{
    std::string text;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        // Three formats get "", ", " and " and " as separators, two get "" and " and ", and an
        // empty list gives an empty text.
        text += (i == 0 ? "" : i + 1 == formats.size() ? " and " : ", ");
        text += CheatFormatName(formats[i]);
    }
    return text;
}

// The console matters for the code formats alone: an mGBA row for the Game Boy gives Mgba and
// RetroArch, while a Nestopia row has no codes and gives just RetroArchMemory. Code formats come
// first, in the table's order.
std::vector<CheatFormat> CheatFormatsFor(const LayoutFormat& row)
{
    const EmulatorCheats& cheats = CheatsOf(row.WrittenBy);
    std::vector<CheatFormat> formats;
    for (const CheatFormat format : cheats.Codes) {
        const std::vector<Console> consoles = ConsolesOf(format);
        if (std::find(consoles.begin(), consoles.end(), row.System) != consoles.end()) {
            formats.push_back(format);
        }
    }
    if (cheats.ExposesSystemRam) {
        formats.push_back(CheatFormat::RetroArchMemory);
    }
    return formats;
}

std::vector<CheatFormat> CheatFormatsFor(const MemoryLayout& layout)
{
    std::vector<CheatFormat> formats = CheatFormatsFor(layout.Format());
    // The row speaks for the emulator in general; this layout may still lack a region with a place
    // in core RAM, and then a memory cheat has nowhere to write.
    if (!HasCoreRam(layout)) {
        formats.erase(std::remove(formats.begin(), formats.end(), CheatFormat::RetroArchMemory), formats.end());
    }
    return formats;
}

std::optional<std::string> CheatFormatMisfit(const MemoryLayout& layout, CheatFormat format)
{
    const std::vector<CheatFormat> fitting = CheatFormatsFor(layout);
    if (std::find(fitting.begin(), fitting.end(), format) != fitting.end()) {
        return std::nullopt;
    }
    const Console console = layout.System();
    const std::string name(CheatFormatName(format));
    const std::string emulator = EmulatorName(layout.Format().WrittenBy);
    const std::vector<Console> consoles = ConsolesOf(format);
    std::string why;
    if (format == CheatFormat::RetroArchMemory) {
        const EmulatorCheats& cheats = CheatsOf(layout.Format().WrittenBy);
        // Two different causes: the core exposes its RAM but this layout places no region in it,
        // or the emulator exposes none and its row says why.
        why = std::string(": ") + (cheats.ExposesSystemRam
                                       ? "this state holds none of the system RAM its core exposes to RetroArch's "
                                         "memory cheats"
                                       : cheats.NoSystemRam);
    } else if (std::find(consoles.begin(), consoles.end(), console) != consoles.end()) {
        // Codes for this console, but the file of another emulator.
        why = ": it is " + std::string(OwnerOf(format)) + " cheat file" +
              (emulator.empty() ? std::string() : ", and this is a state of " + emulator);
    } else if (console == Console::GameBoy) {
        // mgba and retroarch name the codes of two consoles.
        why = ": " + name + " writes " + CheatFormatCodesText(format);
    }
    // `why` stays empty when the format's codes are for another console and this one is not the
    // Game Boy; the sentence then goes straight on to the formats that fit.
    return "the " + name + " format does not fit a " + ConsoleName(console) + " state" + why + "; " +
           (fitting.empty() ? "no format fits it" : "formats that fit: " + CheatFormatNamesText(fitting));
}

} // namespace marvek
