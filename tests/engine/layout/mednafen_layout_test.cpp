// Mednafen's states: the regions found by their section and entry names in
// states mednafen and the cores built from it wrote, a row a system, and
// states that claim the format but break it get no layout, never a wrong
// address.

#include "io/input_file.h"
#include "layout/laid_out_state.h"
#include "layout/layout_table.h"
#include "layout/mednafen_sections.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using marvek::LaidOutState;
using marvek::MednafenSections;
using marvek::MemoryLayout;

namespace {

const std::string States = std::string(MARVEK_EMULATOR_STATES) + "/mednafen";

// The test cartridges write marker A at the first bytes of the console's RAM
// and marker B ending 16 bytes from its end, a frame counter at +0x100 and
// the gold, 1000 + 3 per frame, at +0x102.
constexpr std::uint8_t MarkerAFirst = 0x4D;
constexpr std::uint8_t MarkerBLast = 0xCE;

struct Probe {
    std::uint64_t offset;
    int width;                 // 0: the line alone
    std::uint32_t value;       // read in the console's byte order
    std::string line;
};

struct StateCase {
    std::string file;
    std::string layout;
    std::vector<Probe> probes;
    bool bigEndian = false;
};

std::uint32_t ReadValue(LaidOutState& state, std::uint64_t offset, int width, bool bigEndian)
{
    unsigned char bytes[4] = {};
    EXPECT_EQ(state.Content().ReadAt(static_cast<std::int64_t>(offset), bytes, static_cast<std::size_t>(width)), width);
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(bytes[bigEndian ? width - 1 - i : i]) << (8 * i);
    }
    return value;
}

} // namespace

TEST(MednafenLayout, EmulatorStatesPutTheBytesWhereTheLayoutSays)
{
    const std::vector<StateCase> cases = {
        // mednafen md: MAIN/work_ram at 0xF5, values high byte first; gold
        // 1348 at frame 116.
        {"md.mca",
         "Mednafen Mega Drive state",
         {
             {0xF4, 0, 0, "0xF4 in no region"},
             {0xF5, 1, MarkerAFirst, "0xF5 RAM $FF0000"},
             {0xF5 + 0x100, 2, 116, "0x1F5 RAM $FF0100"},
             {0xF5 + 0x102, 2, 1348, "0x1F7 RAM $FF0102"},
             {0xF5 + 0xFFFF, 1, MarkerBLast, "0x100F4 RAM $FFFFFF"},
             {0xF5 + 0x10000, 0, 0, "0x100F5 in no region"},
         },
         true},
        // mednafen pce: MAIN/BaseRAM at 0xC9, at the PC Engine's physical
        // addresses.
        {"pce.mca",
         "Mednafen PC Engine state",
         {
             {0xC8, 0, 0, "0xC8 in no region"},
             {0xC9, 1, MarkerAFirst, "0xC9 RAM $1F0000"},
             {0xC9 + 0x100, 2, 1268, "0x1C9 RAM $1F0100"},
             {0xC9 + 0x102, 2, 4804, "0x1CB RAM $1F0102"},
             {0xC9 + 0x1FFF, 1, MarkerBLast, "0x20C8 RAM $1F1FFF"},
             {0xC9 + 0x2000, 0, 0, "0x20C9 in no region"},
         }},
        // RetroArch's Beetle PCE Fast core after 60 frames: the Mednafen state
        // in the MEM block, BaseRAM at 0x50.
        {"pce-beetle.state",
         "Beetle PCE Fast state",
         {
             {0x4F, 0, 0, "0x4F in no region"},
             {0x50, 1, MarkerAFirst, "0x50 RAM $1F0000"},
             {0x50 + 0x100, 2, 59, "0x150 RAM $1F0100"},
             {0x50 + 0x102, 2, 1177, "0x152 RAM $1F0102"},
             {0x50 + 0x1FFF, 1, MarkerBLast, "0x204F RAM $1F1FFF"},
             {0x50 + 0x2000, 0, 0, "0x2050 in no region"},
         }},
        // mednafen snes_faust: SNES/WRAM at 0xF9.
        {"snes-faust.mca",
         "Mednafen SNES state",
         {
             {0xF8, 0, 0, "0xF8 in no region"},
             {0xF9, 1, MarkerAFirst, "0xF9 WRAM $7E0000"},
             {0xF9 + 0x102, 2, 1342, "0x1FB WRAM $7E0102"},
             {0xF9 + 0x1FFFF, 1, MarkerBLast, "0x200F8 WRAM $7FFFFF"},
             {0xF9 + 0x20000, 0, 0, "0x200F9 in no region"},
         }},
        // mednafen gba, the probe cartridge: the first and last half-words of
        // every memory hold the values the probe stored (the same as in
        // mGBA's states of it); VRAM's 96 KiB end where Mednafen's room for
        // it goes on.
        {"probe-gba.mca",
         "Mednafen GBA state",
         {
             {0x851, 2, 0xA3B3, "0x851 IWRAM 0x03000000"},
             {0x951, 4, 0xC0DE5EED, "0x951 IWRAM 0x03000100"},
             {0x884F, 2, 0xA4B4, "0x884F IWRAM 0x03007FFE"},
             {0x8860, 2, 0xB5C5, "0x8860 palette 0x05000000"},
             {0x8C5E, 2, 0xA5A6, "0x8C5E palette 0x050003FE"},
             {0x8C6C, 2, 0xA2B2, "0x8C6C EWRAM 0x02000000"},
             {0x8E6C, 2, 0xBEEF, "0x8E6C EWRAM 0x02000200"},
             {0x48C6A, 2, 0x7E57, "0x48C6A EWRAM 0x0203FFFE"},
             {0x48C75, 2, 0xB6C6, "0x48C75 VRAM 0x06000000"},
             {0x60C73, 2, 0xB7C7, "0x60C73 VRAM 0x06017FFE"},
             {0x60C75, 0, 0, "0x60C75 in no region"},
             {0x68C7D, 2, 0xB8C8, "0x68C7D OAM 0x07000000"},
             {0x6907B, 2, 0xB9C9, "0x6907B OAM 0x070003FE"},
             {0x69087, 2, 0x0140, "0x69087 I/O 0x04000000"},
             {0x69097, 2, 0x01F3, "0x69097 I/O 0x04000010"},
             {0x69486, 0, 0, "0x69486 I/O 0x040003FF"},
             {0x69487, 0, 0, "0x69487 in no region"},
         }},
        // mednafen sms and gg, one cartridge: MAIN/RAM at $C000; the states
        // differ in their input ports (two, one), hence the offsets.
        {"sms.mca",
         "Mednafen Master System state",
         {
             {0xC0, 0, 0, "0xC0 in no region"},
             {0xC1, 1, MarkerAFirst, "0xC1 RAM $C000"},
             {0xC1 + 0x100, 2, 116, "0x1C1 RAM $C100"},
             {0xC1 + 0x102, 2, 1348, "0x1C3 RAM $C102"},
             {0xC1 + 0x1FFF, 1, MarkerBLast, "0x20C0 RAM $DFFF"},
             {0xC1 + 0x2000, 0, 0, "0x20C1 in no region"},
         }},
        {"gg.mca",
         "Mednafen Game Gear state",
         {
             {0xB0, 0, 0, "0xB0 in no region"},
             {0xB1, 1, MarkerAFirst, "0xB1 RAM $C000"},
             {0xB1 + 0x102, 2, 1351, "0x1B3 RAM $C102"},
             {0xB1 + 0x1FFF, 1, MarkerBLast, "0x20B0 RAM $DFFF"},
             {0xB1 + 0x2000, 0, 0, "0x20B1 in no region"},
         }},
        // The hunt's health, as in mGBA's states at EWRAM 0x02000A4C.
        {"hunt.mca", "Mednafen GBA state", {{0x8C6C + 0xA4C, 2, 95, "0x96B8 EWRAM 0x02000A4C"}}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.file);
        LaidOutState state;
        ASSERT_TRUE(state.Open(States + "/" + c.file)) << state.Error();
        ASSERT_TRUE(state.Layout().has_value()) << "read as " << state.ReadAs();
        const MemoryLayout& layout = *state.Layout();
        EXPECT_EQ(layout.Name(), c.layout);
        for (const Probe& probe : c.probes) {
            SCOPED_TRACE(probe.line);
            EXPECT_EQ(layout.WhereLine(probe.offset), probe.line);
            if (probe.width > 0) {
                EXPECT_EQ(ReadValue(state, probe.offset, probe.width, c.bigEndian), probe.value);
            }
        }
    }
}

namespace {

void PutLittle32(Bytes& out, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void SetLittle32(Bytes& bytes, std::size_t at, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

struct FixtureEntry {
    std::string name;
    Bytes data;
};

struct FixtureSection {
    std::string name;
    std::vector<FixtureEntry> entries;
};

// A Mednafen state as mednafen 1.29 writes it: the header with the version
// and the total length, then the sections and their entries.
Bytes MednafenState(const std::vector<FixtureSection>& sections)
{
    Bytes out(32, 0);
    const std::string magic = "MDFNSVST";
    std::copy(magic.begin(), magic.end(), out.begin());
    SetLittle32(out, 16, 0x102900);
    for (const FixtureSection& section : sections) {
        Bytes body;
        for (const FixtureEntry& entry : section.entries) {
            body.push_back(static_cast<std::uint8_t>(entry.name.size()));
            body.insert(body.end(), entry.name.begin(), entry.name.end());
            PutLittle32(body, entry.data.size());
            body.insert(body.end(), entry.data.begin(), entry.data.end());
        }
        Bytes name(section.name.begin(), section.name.end());
        name.resize(32, 0);
        out.insert(out.end(), name.begin(), name.end());
        PutLittle32(out, body.size());
        out.insert(out.end(), body.begin(), body.end());
    }
    SetLittle32(out, 20, out.size());
    return out;
}

// A Mega Drive state: registers before the RAM, the Z80's section after it.
// Its work RAM's data lies at 0x5C: the header (32), MAIN's header (36),
// the entry "pc" (1 + 2 + 4 + 4 bytes), the head of "work_ram" (1 + 8 + 4).
constexpr std::size_t FixtureRam = 0x5C;
// Where MAIN's size, the "work_ram" entry's size and Z80's header lie.
constexpr std::size_t FixtureMainSize = 32 + 32;
constexpr std::size_t FixtureRamSize = FixtureRam - 4;
constexpr std::size_t FixtureZ80 = FixtureRam + 0x10000;

Bytes MegaDriveFixture()
{
    Bytes ram(0x10000, 0);
    ram[0] = 0xA1;
    ram[0xFFFF] = 0xB2;
    return MednafenState({{"MAIN", {{"pc", Bytes(4, 7)}, {"work_ram", ram}}}, {"Z80", {{"AF", Bytes(2, 1)}}}});
}

} // namespace

TEST(MednafenLayout, TheWholeFixtureIsLaidOut)
{
    TempDir dir;
    LaidOutState state;
    ASSERT_TRUE(state.Open(dir.write("md.mc0", MegaDriveFixture()))) << state.Error();
    ASSERT_TRUE(state.Layout().has_value());
    EXPECT_EQ(state.Layout()->Name(), "Mednafen Mega Drive state");
    EXPECT_EQ(state.Layout()->WhereLine(FixtureRam), "0x5C RAM $FF0000");
    EXPECT_EQ(state.Layout()->WhereLine(FixtureRam + 0xFFFF), "0x1005B RAM $FFFFFF");
    EXPECT_EQ(state.Layout()->WhereLine(FixtureZ80), "0x1005C in no region");
}

// A state that claims the format and breaks it gets no layout (the reader
// names why), never a region at a wrong offset.
TEST(MednafenLayout, BrokenStatesGetNoLayout)
{
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"the total length lies", [](Bytes& b) { SetLittle32(b, 20, b.size() + 1); },
         "its header says 65674 bytes, but it holds 65673"},
        {"cut inside the RAM", [](Bytes& b) { b.resize(FixtureRam + 0x100); SetLittle32(b, 20, b.size()); },
         "section MAIN at 0x20 says 65560 bytes, more than the state holds"},
        {"cut inside the header", [](Bytes& b) { b.resize(30); }, "it is no Mednafen state"},
        {"a section header cut at the end", [](Bytes& b) { b.resize(FixtureZ80 + 10); SetLittle32(b, 20, b.size()); },
         "the section header at 0x1005C runs past the end of the state"},
        {"an entry larger than its section", [](Bytes& b) { SetLittle32(b, FixtureRamSize, 0x10001); },
         "entry MAIN/work_ram at 0x4F says 65537 bytes, more than its section holds"},
        {"a section larger than the state", [](Bytes& b) { SetLittle32(b, FixtureMainSize, 0x20000); },
         "section MAIN at 0x20 says 131072 bytes, more than the state holds"},
        {"a section shorter than its entries",
         [](Bytes& b) { SetLittle32(b, FixtureMainSize, 11 + 13 + 0x8000); },
         "entry MAIN/work_ram at 0x4F says 65536 bytes, more than its section holds"},
        {"an entry name past its section", [](Bytes& b) { b[FixtureZ80 + 36] = 200; },
         "an entry of section Z80 at 0x10080 runs past the end of its section"},
        {"a section name without its zero",
         [](Bytes& b) { std::fill(b.begin() + static_cast<std::ptrdiff_t>(FixtureZ80), b.begin() + static_cast<std::ptrdiff_t>(FixtureZ80 + 32), 'Z'); },
         "the section name at 0x1005C has no terminating zero"},
        {"no work_ram entry (named work_rxm)", [](Bytes& b) { b[FixtureRamSize - 2] = 'x'; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = MegaDriveFixture();
        c.damage(bytes);
        TempDir dir;
        const std::string path = dir.write("md.mc0", bytes);
        LaidOutState state;
        ASSERT_TRUE(state.Open(path)) << state.Error();
        EXPECT_FALSE(state.Layout().has_value()) << state.Layout()->Name();
        marvek::InputFile file;
        ASSERT_TRUE(file.Open(path, false));
        EXPECT_EQ(MednafenSections::Read(file, bytes.size()).Error, c.reason);
    }
}
