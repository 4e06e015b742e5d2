// The cheats of RetroArch's cores on layouts made here as the cores' states
// lie: RetroArch's own memory cheats (retroarch-memory), their address
// counted in the system RAM the core exposes, the size from the width, the
// byte order the layout's; the DeSmuME core's Action Replay codes
// (retroarch-desmume); which formats fit a layout by the emulator that
// wrote it; every refusal with its reason.

#include "cheat/cheat_file.h"
#include "cheat/cheat_format.h"
#include "cheat/cheat_maker.h"
#include "layout/layout_format.h"
#include "layout/memory_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using marvek::CheatFile;
using marvek::CheatFormat;
using marvek::CheatMaker;
using marvek::CheatOutcome;
using marvek::CheatWrite;
using marvek::Console;
using marvek::Emulator;
using marvek::LayoutFormat;
using marvek::MemoryLayout;
using marvek::MemoryRegion;
using marvek::ValueType;

namespace {

MemoryRegion Region(std::string name, std::uint64_t offset, std::uint64_t size, std::uint32_t bus,
                    std::optional<std::uint64_t> coreRam)
{
    MemoryRegion region;
    region.Name = std::move(name);
    region.Offset = offset;
    region.Size = size;
    region.BusBase = bus;
    region.CoreRam = coreRam;
    return region;
}

LayoutFormat Row(std::string name, Console console, Emulator emulator)
{
    LayoutFormat row;
    row.Name = std::move(name);
    row.System = console;
    row.WrittenBy = emulator;
    return row;
}

// bsnes-mercury's state as RetroArch saves it: the cartridge's SRAM (which
// the core does not mark as system RAM) before the WRAM (which it does).
const LayoutFormat SnesRow = Row("bsnes-mercury state", Console::Snes, Emulator::BsnesMercury);
// A core whose system RAM joins two regions: the second one's offsets
// count on from the first one's end, not from its bus address.
const LayoutFormat PceRow = Row("Beetle PCE Fast state", Console::PcEngine, Emulator::BeetlePceFast);
const LayoutFormat NesRow = Row("Nestopia state", Console::Nes, Emulator::Nestopia);
// DeSmuME's core exposes no system RAM; its main RAM at 0x02000000.
const LayoutFormat DsRow = Row("DeSmuME state", Console::NintendoDs, Emulator::DeSmuME);

const MemoryLayout Snes(SnesRow,
                        {Region("SRAM", 0x2A3, 0x2000, 0x700000, std::nullopt),
                         Region("WRAM", 0x2AA3, 0x20000, 0x7E0000, 0)},
                        0x40000);
const MemoryLayout Pce(PceRow,
                       {Region("BaseRAM", 0x50, 0x2000, 0x1F0000, 0),
                        Region("CD RAM", 0x3000, 0x100, 0x100000, 0x2000)},
                       0x8000);
const MemoryLayout Nes(NesRow, {Region("RAM", 0x38, 0x800, 0x0000, 0)}, 0x1000);
const MemoryLayout Ds(DsRow, {Region("main RAM", 0xC6E0, 0x400000, 0x02000000, std::nullopt)}, 0xC00000);
// A core's state in which the layout found none of the RAM it exposes.
const MemoryLayout SnesNoCoreRam(SnesRow, {Region("SRAM", 0x2A3, 0x2000, 0x700000, std::nullopt)}, 0x40000);

// The lines of one cheat, as RetroArch 1.14 reads them.
std::string Cheat(int i, const std::string& name, int size, const std::string& value, const std::string& address,
                  const char* bigEndian = "false")
{
    const std::string key = "cheat" + std::to_string(i) + "_";
    return "\n" + key + "desc = \"" + name + "\"\n" + key + "code = \"\"\n" + key + "enable = \"true\"\n" + key +
           "handler = \"1\"\n" + key + "memory_search_size = \"" + std::to_string(size) + "\"\n" + key +
           "cheat_type = \"1\"\n" + key + "value = \"" + value + "\"\n" + key + "address = \"" + address + "\"\n" +
           key + "address_bit_position = \"0\"\n" + key + "big_endian = \"" + bigEndian + "\"\n" + key +
           "repeat_count = \"1\"\n" + key + "repeat_add_to_value = \"0\"\n" + key + "repeat_add_to_address = \"1\"\n";
}

struct Case {
    const MemoryLayout* layout;
    std::string edits;
    int width;
    bool isSigned;
    std::string name;
    std::string expected; // the text, or the reason when `refused`
    bool refused = false;
    std::string format = "retroarch-memory";
};

} // namespace

TEST(RetroArchMemoryCheat, TextAtTheCoreRamOffset)
{
    for (const Case& c : std::vector<Case>{
             // The gold at $7E0102: WRAM offset 0x102, 16 bits.
             {&Snes, "0x2BA5=999", 2, false, "Gold", "cheats = \"1\"\n" + Cheat(0, "Gold", 4, "999", "0x102")},
             // The first and last bytes of WRAM, a cheat each.
             {&Snes, "0x2AA3=1,0x22AA2=0xFF", 1, false, "",
              "cheats = \"2\"\n" + Cheat(0, "$7E0000 = 1, $7FFFFF = 255", 3, "1", "0x0") +
                  Cheat(1, "$7E0000 = 1, $7FFFFF = 255", 3, "255", "0x1FFFF")},
             // 32 bits, a negative value as its bits.
             {&Snes, "0x2BA5=-2", 4, true, "Word", "cheats = \"1\"\n" + Cheat(0, "Word", 5, "4294967294", "0x102")},
             // The second region of the core's RAM counts from 0x2000.
             {&Pce, "0x152=0x4242,0x3010=7", 2, false, "Two",
              "cheats = \"2\"\n" + Cheat(0, "Two", 4, "16962", "0x102") + Cheat(1, "Two", 4, "7", "0x2010")},
             {&Nes, "0x33A=0x4242", 2, false, "G", "cheats = \"1\"\n" + Cheat(0, "G", 4, "16962", "0x302")},
         }) {
        SCOPED_TRACE(c.layout->Name() + " " + c.edits);
        const CheatOutcome outcome =
            CheatMaker::Make(c.layout, c.edits, ValueType{c.width, c.isSigned}, c.format, c.name);
        EXPECT_EQ(outcome.Error, "");
        EXPECT_EQ(outcome.Text, c.expected);
    }
}

TEST(RetroArchMemoryCheat, BigEndianMemory)
{
    // A console that stores its values high byte first has its cheats say so.
    CheatWrite write{0xFF0102, 2, 1000, MemoryRegion::ByteOrder::Big, std::nullopt, 0x102};
    EXPECT_EQ(CheatFile::Write(Console::MegaDrive, CheatFormat::RetroArchMemory, "Gold", {write}).Text,
              "cheats = \"1\"\n" + Cheat(0, "Gold", 4, "1000", "0x102", "true"));
    // Beyond the 32 bits of RetroArch's cheat address.
    write.CoreRam = 0xFFFFFFFF;
    EXPECT_EQ(CheatFile::Write(Console::MegaDrive, CheatFormat::RetroArchMemory, "Gold", {write}).Error,
              "the address $FF0102 lies beyond the 32 bits of a RetroArch memory cheat's address");
    write.CoreRam.reset();
    EXPECT_EQ(CheatFile::Write(Console::MegaDrive, CheatFormat::RetroArchMemory, "Gold", {write}).Error,
              "the address $FF0102 lies in no memory the core exposes as system RAM, which RetroArch's memory "
              "cheats write");
}

TEST(RetroArchMemoryCheat, Refusals)
{
    const std::string sramOut = "0x2A3 is in the SRAM ($700000), which the core does not expose as system RAM: "
                                "RetroArch's memory cheats write only WRAM";
    for (const Case& c : std::vector<Case>{
             {&Snes, "0x2A3=1", 1, false, "S", sramOut, true},
             {&Snes, "0x2BA5=1,0x2A3=1", 1, false, "S", sramOut, true},
             // RetroArch's sizes are 8, 16 and 32 bits (64 among them not
             // here): no cheat of 3 or 8 bytes.
             {&Snes, "0x2BA5=1", 3, false, "S", "a cheat writes 1, 2 or 4 bytes, not 3", true},
             {&Snes, "0x2BA5=1", 8, false, "S", "a cheat writes 1, 2 or 4 bytes, not 8", true},
             {&Snes, "0x22AA2=1", 2, false, "S", "a value of 2 bytes at 0x22AA2 runs past the end of WRAM", true},
             {&Snes, "0x2BA5=1", 2, false, "The \"best\"",
              "the retroarch-memory format cannot hold a double quote in a cheat's name", true},
             {&Snes, "0x2BA5=1", 2, false, "S",
              "the retroarch format does not fit a SNES state; formats that fit: retroarch-memory", true,
              "retroarch"},
             // FCEUX's file is no Nestopia cheat.
             {&Nes, "0x33A=1", 1, false, "S",
              "the fceux format does not fit a NES state: it is FCEUX's cheat file, and this is a state of Nestopia; "
              "formats that fit: retroarch-memory",
              true, "fceux"},
             {&SnesNoCoreRam, "0x2A3=1", 1, false, "S",
              "the retroarch-memory format does not fit a SNES state: this state holds none of the system RAM its "
              "core exposes to RetroArch's memory cheats; no format fits it",
              true},
         }) {
        SCOPED_TRACE(c.layout->Name() + " " + c.format + " " + c.edits + " width " + std::to_string(c.width));
        const CheatOutcome outcome =
            CheatMaker::Make(c.layout, c.edits, ValueType{c.width, c.isSigned}, c.format, c.name);
        EXPECT_EQ(outcome.Error, c.expected);
        EXPECT_EQ(outcome.Text, "");
    }
}

TEST(RetroArchDesmumeCheat, ActionReplayCodes)
{
    const auto text = [](const std::string& name, const std::string& codes) {
        return "cheats = 1\n\ncheat0_desc = \"" + name + "\"\ncheat0_code = \"" + codes +
               "\"\ncheat0_enable = \"true\"\n";
    };
    // The DS test cartridge's gold at 0x02100104, decoded 0x10C7E4.
    for (const Case& c : std::vector<Case>{
             {&Ds, "0x10C7E4=999", 4, false, "Gold", text("Gold", "02100104+000003E7")},
             {&Ds, "0x10C7E4=999", 2, false, "Gold", text("Gold", "12100104+000003E7")},
             {&Ds, "0x10C7E4=-1", 1, true, "", text("0x02100104 = -1", "22100104+000000FF")},
             // Not a multiple of its width: a byte a code, low byte first.
             {&Ds, "0x10C7E5=0x1234,0xC6E0=0x42", 2, false, "Two",
              text("Two", "22100105+00000034+22100106+00000012+12000000+00000042")},
             {&Ds, "0x10C7E6=0x12345678", 4, false, "W",
              text("W", "22100106+00000078+22100107+00000056+22100108+00000034+22100109+00000012")},
             // The last word of main RAM.
             {&Ds, "0x40C6DC=0xCAFEF00D", 4, false, "End", text("End", "023FFFFC+CAFEF00D")},
         }) {
        SCOPED_TRACE(c.edits + " width " + std::to_string(c.width));
        const CheatOutcome outcome =
            CheatMaker::Make(c.layout, c.edits, ValueType{c.width, c.isSigned}, "retroarch-desmume", c.name);
        EXPECT_EQ(outcome.Error, "");
        EXPECT_EQ(outcome.Text, c.expected);
    }
    for (const auto& [format, reason] : std::vector<std::pair<std::string, std::string>>{
             {"retroarch-memory",
              "the retroarch-memory format does not fit a Nintendo DS state: the DeSmuME core exposes no system RAM "
              "for RetroArch's memory cheats to write; formats that fit: retroarch-desmume"},
             {"retroarch",
              "the retroarch format does not fit a Nintendo DS state; formats that fit: retroarch-desmume"},
         }) {
        EXPECT_EQ(CheatMaker::Make(&Ds, "0x10C7E4=1", ValueType{4}, format, "G").Error, reason);
    }
    EXPECT_EQ(CheatMaker::Make(&Ds, "0x10C7E4=1", ValueType{4}, "retroarch-desmume", "\"G\"").Error,
              "the retroarch-desmume format cannot hold a double quote in a cheat's name");
    const CheatWrite far{0x12000000, 4, 1, MemoryRegion::ByteOrder::Little, std::nullopt, std::nullopt};
    EXPECT_EQ(CheatFile::Write(Console::NintendoDs, CheatFormat::RetroArchDesmume, "G", {far}).Error,
              "the address 0x12000000 is beyond the 28 bits of an Action Replay code");
    // mGBA's codes are for another console.
    EXPECT_EQ(CheatMaker::Make(&Ds, "0x10C7E4=1", ValueType{4}, "mgba", "G").Error,
              "the mgba format does not fit a Nintendo DS state; formats that fit: retroarch-desmume");
}

TEST(RetroArchMemoryCheat, FormatsByLayout)
{
    using F = std::vector<CheatFormat>;
    EXPECT_EQ(marvek::CheatFormatsFor(Snes), F{CheatFormat::RetroArchMemory});
    EXPECT_EQ(marvek::CheatFormatsFor(Nes), F{CheatFormat::RetroArchMemory});
    EXPECT_EQ(marvek::CheatFormatsFor(SnesNoCoreRam), F{});
    // By row, what any state of it may take.
    EXPECT_EQ(marvek::CheatFormatsFor(SnesRow), F{CheatFormat::RetroArchMemory});
    EXPECT_EQ(marvek::CheatFormatsFor(Row("mGBA", Console::GameBoyAdvance, Emulator::Mgba)),
              (F{CheatFormat::Mgba, CheatFormat::RetroArch}));
    EXPECT_EQ(marvek::CheatFormatsFor(Row("FCEUX", Console::Nes, Emulator::Fceux)), F{CheatFormat::Fceux});
    EXPECT_EQ(marvek::CheatFormatsFor(Row("?", Console::Nes, Emulator::Unnamed)), F{});
    EXPECT_EQ(marvek::CheatFormatsFor(Ds), F{CheatFormat::RetroArchDesmume});
    // mGBA's codes are mGBA's: Mednafen loads none of them.
    const LayoutFormat mednafenRow = Row("Mednafen GBA state", Console::GameBoyAdvance, Emulator::Mednafen);
    const MemoryLayout mednafen(mednafenRow, {Region("EWRAM", 0x8C6C, 0x40000, 0x02000000, std::nullopt)}, 0x50000);
    EXPECT_EQ(marvek::CheatFormatsFor(mednafen), F{});
    EXPECT_EQ(CheatMaker::Make(&mednafen, "0x8C6C=1", ValueType{1}, "mgba", "G").Error,
              "the mgba format does not fit a Game Boy Advance state: it is mGBA's cheat file, and this is a state of "
              "Mednafen; no format fits it");
    EXPECT_EQ(CheatMaker::Make(&mednafen, "0x8C6C=1", ValueType{1}, "retroarch-memory", "G").Error,
              "the retroarch-memory format does not fit a Game Boy Advance state: RetroArch's memory cheats write a "
              "core's system RAM, and this is a state of Mednafen itself; no format fits it");
    EXPECT_EQ(CheatMaker::WhyNoCheat(&mednafen, 0x8C6C, 1).value_or(""), "no cheat format fits a Mednafen GBA state");
    // What a row of the search window is offered: the format that reaches it.
    EXPECT_EQ(CheatMaker::FormatsFor(Snes, 0x2BA5, 2), F{CheatFormat::RetroArchMemory});
    EXPECT_EQ(CheatMaker::FormatsFor(Snes, 0x2A3, 1), F{});
    EXPECT_EQ(CheatMaker::WhyNoCheat(&Snes, 0x2BA5, 2), std::nullopt);
    EXPECT_EQ(CheatMaker::WhyNoCheat(&Snes, 0x2A3, 1).value_or(""),
              "0x2A3 is in the SRAM ($700000), which the core does not expose as system RAM: RetroArch's memory "
              "cheats write only WRAM");
    EXPECT_EQ(CheatMaker::WhyNoCheat(&SnesNoCoreRam, 0x2A3, 1).value_or(""),
              "no cheat format fits a bsnes-mercury state");
    EXPECT_EQ(CheatMaker::WhyNoCheat(&SnesNoCoreRam, 0x10, 1).value_or(""),
              "0x10 is in no region of the bsnes-mercury state, so it has no console address");
}
