#include "cheat/cheat_file.h"

#include <cstdio>
#include <optional>
#include <utility>

namespace marvek {

namespace {

std::string Hex(const char* format, std::uint32_t a, std::uint32_t b = 0)
{
    char text[32];
    // A format with one conversion leaves `b` unused. The longest text made here, two 8-digit
    // numbers and a colon, takes 17 characters of the 32.
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The fields of one GBA code: CodeBreaker's address and value for a byte or
// 16 bits, the plain form as one field for 32 bits.
std::vector<std::string> GbaCode(const CheatWrite& write)
{
    switch (write.Width) {
    // The byte 99 at 0x02000A4C becomes "32000A4C" and "0063". %07X sets a least width, not a
    // greatest, so an address of 8 digits would lengthen the code; Refusal keeps those out.
    case 1: return {Hex("3%07X", write.Address), Hex("00%02X", write.Value)};
    case 2: return {Hex("8%07X", write.Address), Hex("%04X", write.Value)};
    default: return {Hex("%08X:%08X", write.Address, write.Value)};
    }
}

// The byte of `write` at `i` bytes from its address, in the memory's order.
std::uint32_t ByteAt(const CheatWrite& write, int i)
{
    const int shift = 8 * (write.Order == MemoryRegion::ByteOrder::Little ? i : write.Width - 1 - i);
    return (write.Value >> shift) & 0xFF;
}

// Game Boy GameShark codes, "01VVLLHH", one a byte.
std::vector<std::string> GbCodes(const CheatWrite& write)
{
    std::vector<std::string> codes;
    for (int i = 0; i < write.Width; ++i) {
        const std::uint32_t address = write.Address + static_cast<std::uint32_t>(i);
        char code[16];
        std::snprintf(code, sizeof code, "01%02X%02X%02X", ByteAt(write, i), address & 0xFF, (address >> 8) & 0xFF);
        codes.emplace_back(code);
    }
    return codes;
}

// Action Replay DS codes: "0AAAAAAA VVVVVVVV", "1AAAAAAA 0000VVVV" and
// "2AAAAAAA 000000VV" write 32, 16 and 8 bits, each field of a code its own;
// a value at an address not a multiple of its width goes a byte a code, in
// the memory's order, as the console's stores write only aligned values.
std::vector<std::string> DsCodes(const CheatWrite& write)
{
    if (write.Address % static_cast<std::uint32_t>(write.Width) != 0) {
        std::vector<std::string> codes;
        for (int i = 0; i < write.Width; ++i) {
            codes.push_back(Hex("2%07X", write.Address + static_cast<std::uint32_t>(i)));
            codes.push_back(Hex("%08X", ByteAt(write, i)));
        }
        return codes;
    }
    const char* type = write.Width == 1 ? "2%07X" : write.Width == 2 ? "1%07X" : "0%07X";
    return {Hex(type, write.Address), Hex("%08X", write.Value)};
}

std::vector<std::string> Codes(Console console, const CheatWrite& write)
{
    switch (console) {
    case Console::GameBoy: return GbCodes(write);
    case Console::NintendoDs: return DsCodes(write);
    default: return GbaCode(write);
    }
}

// Why a GameShark code cannot hold `write`: it writes the Game Boy's work
// RAM and high RAM, and at 0xD000 the work RAM bank mapped as it applies,
// which is bank 1 unless a Game Boy Color game maps another.
std::optional<std::string> GbRefusal(const CheatWrite& write)
{
    const std::uint32_t last = write.Address + static_cast<std::uint32_t>(write.Width) - 1;
    const bool workRam = write.Address >= 0xC000 && last <= 0xDFFF;
    const bool highRam = write.Address >= 0xFF80 && last <= 0xFFFE;
    if (!workRam && !highRam) {
        return "the address " + Hex("0x%04X", write.Address) +
               " is in no RAM a GameShark code reaches: a Game Boy cheat writes work RAM (0xC000 to 0xDFFF) "
               "and high RAM (0xFF80 to 0xFFFE)";
    }
    if (write.Bank && *write.Bank > 1) {
        return "the address " + Hex("0x%04X", write.Address) + " of work RAM bank " + std::to_string(*write.Bank) +
               " is out of a GameShark code's reach: it writes the bank mapped at 0xD000 as it applies, bank 1 "
               "unless the game maps another";
    }
    return std::nullopt;
}

// Why RetroArch's memory cheats cannot hold `write`: they count their
// addresses in the system RAM the core exposes, 32 bits of them.
std::optional<std::string> CoreRamRefusal(Console console, const CheatWrite& write)
{
    if (!write.CoreRam) {
        return "the address " + BusAddressText(console, write.Address) +
               " lies in no memory the core exposes as system RAM, which RetroArch's memory cheats write";
    }
    if (*write.CoreRam + static_cast<std::uint64_t>(write.Width) > 0x100000000) {
        return "the address " + BusAddressText(console, write.Address) +
               " lies beyond the 32 bits of a RetroArch memory cheat's address";
    }
    return std::nullopt;
}

// RetroArch's memory_search_size of a value of `width` bytes: 3, 4 and 5 are
// 8, 16 and 32 bits.
int SearchSize(int width) { return width == 1 ? 3 : width == 2 ? 4 : 5; }

// One cheat of RetroArch's own a write, applied by RetroArch every frame:
// handler 1 (memory), cheat type 1 (set the value), at the write's offset in
// the core's system RAM, in the memory's byte order.
std::string RetroArchMemoryText(const std::string& name, const std::vector<CheatWrite>& writes)
{
    std::string text = "cheats = \"" + std::to_string(writes.size()) + "\"\n";
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const CheatWrite& write = writes[i];
        char address[24];
        std::snprintf(address, sizeof address, "0x%llX", static_cast<unsigned long long>(*write.CoreRam));
        const std::pair<const char*, std::string> keys[] = {
            {"desc", name},
            {"code", ""},
            {"enable", "true"},
            {"handler", "1"},
            {"memory_search_size", std::to_string(SearchSize(write.Width))},
            {"cheat_type", "1"},
            {"value", std::to_string(write.Value)},
            {"address", address},
            {"address_bit_position", "0"},
            {"big_endian", write.Order == MemoryRegion::ByteOrder::Big ? "true" : "false"},
            {"repeat_count", "1"},
            {"repeat_add_to_value", "0"},
            {"repeat_add_to_address", "1"},
        };
        text += "\n";
        for (const auto& [key, value] : keys) {
            text += "cheat" + std::to_string(i) + "_" + key + " = \"" + value + "\"\n";
        }
    }
    return text;
}

std::string Joined(const std::vector<std::string>& fields, const char* between)
{
    std::string text;
    for (const std::string& field : fields) {
        text += (text.empty() ? "" : between) + field;
    }
    return text;
}

std::optional<std::string> Refusal(Console console, CheatFormat format, const std::string& name,
                                   const std::vector<CheatWrite>& writes)
{
    const std::string_view formatName = CheatFormatName(format);
    if (name.find_first_of("\r\n") != std::string::npos) {
        return "a cheat's name cannot hold a line break";
    }
    if (format != CheatFormat::Mgba && format != CheatFormat::Fceux && name.find('"') != std::string::npos) {
        return "the " + std::string(formatName) + " format cannot hold a double quote in a cheat's name";
    }
    if (writes.empty()) {
        return std::string("a cheat needs at least one value to write");
    }
    for (const CheatWrite& write : writes) {
        if (write.Width != 1 && write.Width != 2 && write.Width != 4) {
            return "the " + std::string(formatName) + " format writes 1, 2 or 4 bytes, not " +
                   std::to_string(write.Width);
        }
        if (format == CheatFormat::RetroArchMemory) {
            if (std::optional<std::string> problem = CoreRamRefusal(console, write)) {
                return problem;
            }
            continue;
        }
        if (console == Console::GameBoy) {
            if (std::optional<std::string> problem = GbRefusal(write)) {
                return problem;
            }
            continue;
        }
        // An Action Replay code's first digit is its type: 28 bits of address.
        if (format == CheatFormat::RetroArchDesmume && write.Address > 0x0FFFFFFF) {
            return "the address " + Hex("0x%08X", write.Address) + " is beyond the 28 bits of an Action Replay code";
        }
        // So is CodeBreaker's.
        if (format != CheatFormat::Fceux && write.Width != 4 && write.Address > 0x0FFFFFFF) {
            return "the address " + Hex("0x%08X", write.Address) + " is beyond the 28 bits of a CodeBreaker code";
        }
        if (format == CheatFormat::Fceux && write.Address + static_cast<std::uint32_t>(write.Width) > 0x10000) {
            return "the address " + Hex("$%04X", write.Address) + " is beyond the NES's 16-bit bus";
        }
    }
    return std::nullopt;
}

} // namespace

CheatOutcome CheatFile::Write(Console console, CheatFormat format, const std::string& name,
                              const std::vector<CheatWrite>& writes)
{
    if (const std::optional<std::string> problem = Refusal(console, format, name, writes)) {
        return CheatOutcome::Refused(*problem);
    }
    std::string text;
    switch (format) {
    case CheatFormat::Mgba:
        text = "# " + name + "\n";
        for (const CheatWrite& write : writes) {
            // A GBA code's fields share its line; Game Boy codes a line each.
            text += Joined(Codes(console, write), console == Console::GameBoy ? "\n" : " ") + "\n";
        }
        break;
    case CheatFormat::RetroArch:
    case CheatFormat::RetroArchDesmume: {
        std::vector<std::string> fields;
        for (const CheatWrite& write : writes) {
            for (std::string& field : Codes(console, write)) {
                fields.push_back(std::move(field));
            }
        }
        text = "cheats = 1\n\ncheat0_desc = \"" + name + "\"\ncheat0_code = \"" + Joined(fields, "+") +
               "\"\ncheat0_enable = \"true\"\n";
        break;
    }
    case CheatFormat::RetroArchMemory: text = RetroArchMemoryText(name, writes); break;
    case CheatFormat::Fceux:
        for (const CheatWrite& write : writes) {
            for (int i = 0; i < write.Width; ++i) {
                text += Hex("%04x:%02x:", write.Address + static_cast<std::uint32_t>(i), ByteAt(write, i)) + name +
                        "\n";
            }
        }
        break;
    }
    return {text, {}};
}

} // namespace marvek
