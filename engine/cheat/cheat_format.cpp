#include "cheat/cheat_format.h"

#include <algorithm>
#include <cctype>

namespace marvek {

namespace {

constexpr CheatFormat AllFormats[] = {CheatFormat::Mgba, CheatFormat::RetroArch, CheatFormat::Fceux};

} // namespace

std::string_view CheatFormatName(CheatFormat format)
{
    switch (format) {
    case CheatFormat::Mgba: return "mgba";
    case CheatFormat::RetroArch: return "retroarch";
    case CheatFormat::Fceux: return "fceux";
    }
    return {};
}

std::optional<CheatFormat> CheatFormatNamed(std::string_view name)
{
    for (const CheatFormat format : AllFormats) {
        const std::string_view known = CheatFormatName(format);
        if (known.size() == name.size() &&
            std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                return a == std::tolower(static_cast<unsigned char>(b));
            })) {
            return format;
        }
    }
    return std::nullopt;
}

std::string CheatFormatCodesText(CheatFormat format)
{
    return format == CheatFormat::Fceux ? "NES codes" : "Game Boy Advance and Game Boy codes";
}

std::string CheatFormatNamesText(const std::vector<CheatFormat>& formats)
{
    std::string text;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == formats.size() ? " and " : ", ");
        text += CheatFormatName(formats[i]);
    }
    return text;
}

std::vector<CheatFormat> CheatFormatsFor(Console console)
{
    switch (console) {
    case Console::GameBoyAdvance:
    case Console::GameBoy: return {CheatFormat::Mgba, CheatFormat::RetroArch};
    case Console::Nes: return {CheatFormat::Fceux};
    case Console::Snes:
    case Console::PcEngine:
    case Console::MegaDrive:
    case Console::NintendoDs:
    case Console::MasterSystem:
    case Console::GameGear: break;
    }
    return {};
}

} // namespace marvek
