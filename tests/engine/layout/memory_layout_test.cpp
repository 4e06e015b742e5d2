// The memory layouts: states the emulators wrote map their offsets to the
// regions and bus addresses where the emulators put the bytes, the regions
// end where the layouts say, states of other formats get no layout, region
// names are chosen or refused, and states of one layout in different
// containers share the layout's span.

#include "layout/laid_out_state.h"
#include "layout/layout_table.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using marvek::LaidOutState;
using marvek::LayoutTable;
using marvek::MemoryLayout;
using marvek::MemoryLocation;
using marvek::MemoryRegion;
using Kind = MemoryLocation::Kind;

namespace {

// The hunt, and the probe cartridges' states (tests/data/emulator/README.md
// lists the addresses and offsets of their values).
const std::string Hunt = std::string(MARVEK_REAL_STATES) + "/hunt";
// Hunt and Emulator are folder paths built from macros that the build must define. Each case adds
// its own file name and extension, so the same stem can be opened in several containers.
const std::string Emulator = MARVEK_EMULATOR_STATES;

// The hunt's health, 16-bit LE at offset 0x21A4C, in each of its states.
const int Health[] = {100, 99, 98, 98, 97, 96, 96};

// Opens a state and asserts that it could be decoded.
LaidOutState Opened(const std::string& path)
{
    // The check is an EXPECT because a function that returns a value can't use ASSERT. After a
    // failed Open the state still goes back to the caller, so callers assert Layout() before they
    // dereference it.
    LaidOutState state;
    EXPECT_TRUE(state.Open(path)) << path << ": " << state.Error();
    return state;
}

// `width` bytes at `offset` of the decoded state, little-endian.
std::uint32_t ReadValue(LaidOutState& state, std::uint64_t offset, int width)
{
    // Room for four bytes, so `width` must lie between 1 and 4. The zeros mean that a short read
    // gives a low value and not stack garbage, while the expectation below reports the short
    // count.
    unsigned char bytes[4] = {};
    EXPECT_EQ(state.Content().ReadAt(static_cast<std::int64_t>(offset), bytes, static_cast<std::size_t>(width)), width);
    std::uint32_t value = 0;
    // Goes from the highest byte down, since each step shifts what came before to the left. The
    // bytes EF BE at width 2 give 0xBE first, then 0xBE00 | 0xEF = 0xBEEF.
    for (int i = width - 1; i >= 0; --i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Appends the low byte first, whatever the byte order of the machine running the test. 20605 is
// 0x507D, so four bytes of it are 7D 50 00 00. Bits above the requested bytes are dropped, and
// `bytes` must not pass 8, the width of the shifted type.
void PutLittle(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Copies the characters without a terminating zero, so a tag such as "FCSX" takes exactly four
// bytes.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// FCEUX's sections: a type byte and a u32 LE size; the chunks inside them a
// 4-byte name and a u32 LE size.
struct Chunk {
    // Names shorter than four characters are filled up with zeros by Section, and the size is
    // taken from Data, so neither has to be prepared by the caller.
    std::string Name;
    Bytes Data;
};

// The body is built first because its size stands in front of it. A chunk costs 8 bytes plus its
// data and a section 5 bytes plus its chunks; the offset worked out by hand in
// RegionsFoundInTheStateItself depends on these two sums.
Bytes Section(int type, const std::vector<Chunk>& chunks)
{
    Bytes body;
    for (const Chunk& chunk : chunks) {
        Bytes name = Text(chunk.Name);
        // Brings the name to the fixed four bytes: "PC" becomes 50 43 00 00. Without it the size
        // field would start too early and a reader would lose its place in the section. A longer
        // name would be cut.
        name.resize(4, 0);
        body.insert(body.end(), name.begin(), name.end());
        PutLittle(body, chunk.Data.size(), 4);
        body.insert(body.end(), chunk.Data.begin(), chunk.Data.end());
    }
    Bytes out = {static_cast<std::uint8_t>(type)};
    PutLittle(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An FCEUX state file around `data`, packed with zlib or stored.
Bytes Fcsx(const Bytes& data, bool compressed)
{
    Bytes out = Text("FCSX");
    // This is the size of the unpacked data in both forms; the size as packed follows in the field
    // at offset 12.
    PutLittle(out, data.size(), 4);
    PutLittle(out, 20605, 4);
    if (!compressed) {
        // The value 0xFFFFFFFF in the packed-size field marks data that follows as it is, so no
        // length can be read from this field for a stored state.
        PutLittle(out, 0xFFFFFFFF, 4);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
    // `size` has two roles: it goes into compress2 as the room in the buffer and comes out as the
    // length used. The buffer must therefore be trimmed afterwards, or the packed size and the
    // file would include unused bytes.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
    packed.resize(size);
    PutLittle(out, packed.size(), 4);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// Builds the 0x800 bytes of a RAM chunk, zero except for the given address and value pairs. An
// address must be below 0x800, as the index isn't checked; if one is given twice, the later value
// stays.
Bytes Ram(std::initializer_list<std::pair<int, std::uint8_t>> bytes)
{
    Bytes ram(0x800, 0);
    for (const auto& [address, value] : bytes) {
        ram[static_cast<std::size_t>(address)] = value;
    }
    return ram;
}

// A Game Boy struct of mGBA with `version`, a byte put at `offset` and the
// model byte (0x80: the Game Boy Color).
Bytes GbStruct(std::uint32_t version, std::size_t offset, std::uint8_t value, std::uint8_t model = 0x80)
{
    Bytes state(0x11800, 0);
    const std::uint32_t magic = 0x00400000 + version;
    for (int i = 0; i < 4; ++i) {
        state[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(magic >> (8 * i));
    }
    state[8] = model;
    state[offset] = value;
    return state;
}

// One offset and what is expected there: the printed line, the kind of place and, if `width` isn't
// 0, the value stored. Offsets count in the decoded state, not in the file.
struct Probe {
    std::uint64_t offset;
    int width;                     // 0: no value to read
    std::uint32_t value;
    std::string line;
    // Rows inside a region can leave this out; rows for gaps and for offsets past the end must
    // name their kind.
    Kind kind = Kind::InRegion;
};

// The layout name is compared as well as the probes, so a state matched to a wrong layout fails
// even where single addresses happen to agree.
struct StateCase {
    std::string path;
    std::string layout;
    std::vector<Probe> probes;
};

// Opens one state and runs its probes. The ASSERT leaves this function and not the test that
// called it, so one state without a layout doesn't keep the following ones from being checked.
void CheckProbes(const StateCase& c)
{
    SCOPED_TRACE(c.path);
    LaidOutState state = Opened(c.path);
    ASSERT_TRUE(state.Layout().has_value()) << "read as " << state.ReadAs();
    // Refers to the layout held inside `state`, so it may be used just as long as that local
    // lives.
    const MemoryLayout& layout = *state.Layout();
    EXPECT_EQ(layout.Name(), c.layout);
    for (const Probe& probe : c.probes) {
        SCOPED_TRACE(probe.line);
        // The text and the kind are checked apart: callers may branch on the kind, while the text
        // is what a reader sees.
        EXPECT_EQ(layout.WhereLine(probe.offset), probe.line);
        EXPECT_EQ(layout.Locate(probe.offset).Where, probe.kind);
        // The value shows that the named address really belongs to this offset: the stored bytes
        // must be those known for it. Rows of width 0 mark borders where no value is known.
        if (probe.width > 0) {
            EXPECT_EQ(ReadValue(state, probe.offset, probe.width), probe.value);
        }
    }
}

// The FCEUX probe's RAM chunk: its data begins at offset 0x4D of the
// decoded state, after seven register chunks of section 1.
constexpr std::uint64_t FceuxRam = 0x4D;
// In the states of both NES probes, section 3's chunks NTAR, PRAM and SPRA
// and section 16's WRAM.
constexpr std::uint64_t FceuxNametables = 0x8A5;
constexpr std::uint64_t FceuxPalette = 0x10AD;
constexpr std::uint64_t FceuxOam = 0x10D5;
constexpr std::uint64_t FceuxWram = 0x115B0;

} // namespace

TEST(MemoryLayout, EmulatorStatesPutTheBytesWhereTheLayoutSays)
{
    std::vector<StateCase> cases;
    // The hunt: its health in every state and container.
    for (int k = 1; k <= 7; ++k) {
        const std::uint32_t health = static_cast<std::uint32_t>(Health[k - 1]);
        const Probe probe{0x21A4C, 2, health, "0x21A4C EWRAM 0x02000A4C"};
        const std::string stem = Hunt + "/hunt-" + std::to_string(k);
        cases.push_back({stem + ".raw", "mGBA GBA state", {probe}});
        cases.push_back({stem + ".png", "mGBA GBA state", {probe}});
        if (k == 4 || k == 5) {
            cases.push_back({stem + ".rzip.state", "mGBA GBA state", {probe}});
        }
    }
    // Every GBA region's first and last half-words, as libmgba and
    // RetroArch's core saved them.
    const std::vector<Probe> gba = {
        {0x400, 2, 0x0140, "0x400 I/O 0x04000000"},
        {0x410, 2, 0x01F3, "0x410 I/O 0x04000010"},
        {0x800, 2, 0xB5C5, "0x800 palette 0x05000000"},
        {0xBFE, 2, 0xA5A6, "0xBFE palette 0x050003FE"},
        {0xC00, 2, 0xB8C8, "0xC00 OAM 0x07000000"},
        {0xFFE, 2, 0xB9C9, "0xFFE OAM 0x070003FE"},
        {0x1000, 2, 0xB6C6, "0x1000 VRAM 0x06000000"},
        {0x18FFE, 2, 0xB7C7, "0x18FFE VRAM 0x06017FFE"},
        {0x19000, 2, 0xA3B3, "0x19000 IWRAM 0x03000000"},
        {0x19100, 4, 0xC0DE5EED, "0x19100 IWRAM 0x03000100"},
        {0x20FFE, 2, 0xA4B4, "0x20FFE IWRAM 0x03007FFE"},
        {0x21000, 2, 0xA2B2, "0x21000 EWRAM 0x02000000"},
        {0x21200, 2, 0xBEEF, "0x21200 EWRAM 0x02000200"},
        {0x60FFE, 2, 0x7E57, "0x60FFE EWRAM 0x0203FFFE"},
    };
    // Every Game Boy region, and banks of WRAM and VRAM.
    const std::vector<Probe> gb = {
        {0x260, 2, 0xD1E1, "0x260 OAM 0xFE00"},
        {0x2FE, 2, 0xD2E2, "0x2FE OAM 0xFE9E"},
        {0x342, 1, 0x5C, "0x342 I/O 0xFF42"},
        {0x343, 1, 0x3A, "0x343 I/O 0xFF43"},
        {0x380, 2, 0xE5F5, "0x380 HRAM 0xFF80"},
        {0x390, 2, 0xD37A, "0x390 HRAM 0xFF90"},
        {0x3FE, 1, 0xE6, "0x3FE HRAM 0xFFFE"},
        {0x3FF, 1, 0x1F, "0x3FF IE 0xFFFF"},
        {0x400, 2, 0xC3D3, "0x400 VRAM bank 0 0x8000"},
        {0x43FE, 2, 0xC4D4, "0x43FE VRAM bank 1 0x9FFE"},
        {0x4523, 2, 0xA73C, "0x4523 WRAM 0xC123"},
        {0x53FE, 2, 0xA8B8, "0x53FE WRAM 0xCFFE"},
        {0x5410, 2, 0xB15E, "0x5410 WRAM bank 1 0xD010"},
        {0x7420, 2, 0xC26F, "0x7420 WRAM bank 3 0xD020"},
        {0xC3FE, 2, 0xB7C7, "0xC3FE WRAM bank 7 0xDFFE"},
    };
    // The original Game Boy: one VRAM, and WRAM's second half fixed at 0xD000.
    const std::vector<Probe> dmg = {
        {0x4523, 2, 0x4D3A, "0x4523 WRAM 0xC123"},
        {0x5410, 2, 0x5E4B, "0x5410 WRAM 0xD010"},
        {0x63FE, 2, 0x6F5C, "0x63FE WRAM 0xDFFE"},
        {0x400, 2, 0x7A6D, "0x400 VRAM 0x8000"},
        {0x23FE, 2, 0x8B7E, "0x23FE VRAM 0x9FFE"},
    };
    const std::vector<Probe> nes = {
        {FceuxRam + 0x123, 1, 0x5A, "0x170 RAM $0123"},
        {FceuxRam + 0x7FF, 1, 0xA5, "0x84C RAM $07FF"},
    };
    // Every region of the cartridge with work RAM: the first and last byte.
    const std::vector<Probe> nesWram = {
        {FceuxRam + 0x123, 1, 0x3C, "0x170 RAM $0123"},
        {FceuxRam + 0x7FF, 1, 0xC3, "0x84C RAM $07FF"},
        {FceuxNametables, 1, 0x4E, "0x8A5 nametables PPU $2000"},
        {FceuxNametables + 0x7FF, 1, 0xE4, "0x10A4 nametables PPU $27FF"},
        {FceuxPalette, 1, 0x2A, "0x10AD palette PPU $3F00"},
        {FceuxPalette + 0x1F, 1, 0x15, "0x10CC palette PPU $3F1F"},
        {FceuxOam, 1, 0x0A, "0x10D5 OAM $00"},
        {FceuxOam + 0xFF, 1, 0xA0, "0x11D4 OAM $FF"},
        {FceuxWram, 1, 0x61, "0x115B0 WRAM $6000"},
        {FceuxWram + 0x123, 1, 0x7B, "0x116D3 WRAM $6123"},
        {FceuxWram + 0x1FFF, 1, 0x7F, "0x135AF WRAM $7FFF"},
    };
    for (const char* container : {".raw", ".png", ".rzip.state"}) {
        cases.push_back({Emulator + "/probe-gba" + container, "mGBA GBA state", gba});
        cases.push_back({Emulator + "/probe-gb" + container, "mGBA Game Boy state", gb});
    }
    cases.push_back({Emulator + "/probe-dmg.raw", "mGBA Game Boy state", dmg});
    cases.push_back({Emulator + "/probe-dmg.rzip.state", "mGBA Game Boy state", dmg});
    cases.push_back({Emulator + "/probe-nes.fcs", "FCEUX state", nes});
    cases.push_back({Emulator + "/probe-nes-raw.fcs", "FCEUX state", nes});
    cases.push_back({Emulator + "/probe-wram.fcs", "FCEUX state", nesWram});
    cases.push_back({Emulator + "/probe-wram-raw.fcs", "FCEUX state", nesWram});
    for (const StateCase& c : cases) {
        CheckProbes(c);
    }
}

TEST(MemoryLayout, RegionsEndWhereTheLayoutSays)
{
    const std::vector<StateCase> cases = {
        // The raw state is the struct alone.
        {Hunt + "/hunt-4.raw",
         "mGBA GBA state",
         {
             {0x0, 0, 0, "0x0 in no region", Kind::NoRegion},
             {0x28, 0, 0, "0x28 in no region", Kind::NoRegion},
             {0x3FF, 0, 0, "0x3FF in no region", Kind::NoRegion},
             {0x7FF, 0, 0, "0x7FF I/O 0x040003FF"},
             {0x60FFF, 0, 0, "0x60FFF EWRAM 0x0203FFFF"},
             {0x61000, 0, 0, "0x61000 lies past the end of the state (397,312 bytes)", Kind::PastEnd},
         }},
        // RetroArch's MEM block: the struct, then the save data.
        {Hunt + "/hunt-4.rzip.state",
         "mGBA GBA state",
         {
             {0x61000, 0, 0, "0x61000 in no region", Kind::NoRegion},
             {0x8103F, 0, 0, "0x8103F in no region", Kind::NoRegion},
             {0x81040, 0, 0, "0x81040 lies past the end of the state (528,448 bytes)", Kind::PastEnd},
         }},
        {Emulator + "/probe-gb.raw",
         "mGBA Game Boy state",
         {
             {0x25F, 0, 0, "0x25F in no region", Kind::NoRegion},
             {0x2400, 0, 0, "0x2400 VRAM bank 1 0x8000"},
             {0x4400, 0, 0, "0x4400 WRAM 0xC000"},
             {0x5400, 0, 0, "0x5400 WRAM bank 1 0xD000"},
             {0xC400, 0, 0, "0xC400 in no region", Kind::NoRegion},
             {0x11800, 0, 0, "0x11800 lies past the end of the state (71,680 bytes)", Kind::PastEnd},
         }},
        // An original Game Boy has neither VRAM bank 1 nor WRAM banks 2 to 7.
        {Emulator + "/probe-dmg.raw",
         "mGBA Game Boy state",
         {
             {0x23FF, 0, 0, "0x23FF VRAM 0x9FFF"},
             {0x2400, 0, 0, "0x2400 in no region", Kind::NoRegion},
             {0x43FF, 0, 0, "0x43FF in no region", Kind::NoRegion},
             {0x63FF, 0, 0, "0x63FF WRAM 0xDFFF"},
             {0x6400, 0, 0, "0x6400 in no region", Kind::NoRegion},
             {0xC3FF, 0, 0, "0xC3FF in no region", Kind::NoRegion},
         }},
        // RetroArch's MEM block of a Game Boy state: the struct, then the
        // save data.
        {Emulator + "/probe-gb.rzip.state",
         "mGBA Game Boy state",
         {
             {0x117FF, 0, 0, "0x117FF in no region", Kind::NoRegion},
             {0x11800, 0, 0, "0x11800 in no region", Kind::NoRegion},
             {0x31840, 0, 0, "0x31840 lies past the end of the state (202,816 bytes)", Kind::PastEnd},
         }},
        {Emulator + "/probe-nes.fcs",
         "FCEUX state",
         {
             {FceuxRam - 1, 0, 0, "0x4C in no region", Kind::NoRegion},
             {FceuxRam, 0, 0, "0x4D RAM $0000"},
             {FceuxRam + 0x800, 0, 0, "0x84D in no region", Kind::NoRegion},
             {79280, 0, 0, "0x135B0 lies past the end of the state (79,280 bytes)", Kind::PastEnd},
         }},
        // Between the chunks, their names and sizes.
        {Emulator + "/probe-wram.fcs",
         "FCEUX state",
         {
             {FceuxNametables - 1, 0, 0, "0x8A4 in no region", Kind::NoRegion},
             {FceuxNametables + 0x800, 0, 0, "0x10A5 in no region", Kind::NoRegion},
             {FceuxPalette - 1, 0, 0, "0x10AC in no region", Kind::NoRegion},
             {FceuxPalette + 0x20, 0, 0, "0x10CD in no region", Kind::NoRegion},
             {FceuxOam + 0x100, 0, 0, "0x11D5 in no region", Kind::NoRegion},
             {FceuxWram - 1, 0, 0, "0x115AF in no region", Kind::NoRegion},
             {FceuxWram + 0x1FFF, 0, 0, "0x135AF WRAM $7FFF"},
         }},
    };
    for (const StateCase& c : cases) {
        CheckProbes(c);
    }
}

TEST(MemoryLayout, WritesOutsideTheRegionsNameTheirFirstByteThere)
{
    const std::string mgba = " but part of the state's own structure (its header, and the registers of the CPU and "
                             "the other hardware)";
    const std::string gb = " but part of the state's own structure (its header, the registers of the CPU and the "
                           "other hardware, and the room it keeps for the memory of the Game Boy Color)";
    struct Case {
        std::string path;
        std::uint64_t offset;
        std::uint64_t width;
        std::string outside; // empty: every byte in a region or past the end
    };
    for (const Case& c : std::vector<Case>{
             {Hunt + "/hunt-4.raw", 0x3FF, 1, "0x3FF is in no memory region of this mGBA GBA state" + mgba},
             {Hunt + "/hunt-4.raw", 0x3FE, 4, "0x3FE is in no memory region of this mGBA GBA state" + mgba},
             // I/O and palette lie side by side; EWRAM ends the state.
             {Hunt + "/hunt-4.raw", 0x7FE, 4, ""},
             {Hunt + "/hunt-4.raw", 0x60FFF, 2, ""},
             {Hunt + "/hunt-4.rzip.state", 0x60FFF, 2,
              "0x61000 is in no memory region of this mGBA GBA state but in what follows its own bytes (the game's "
              "save data and the other data the emulator keeps after them)"},
             {Emulator + "/probe-gb.raw", 0xC3FF, 2, "0xC400 is in no memory region of this mGBA Game Boy state" + gb},
             // The Game Boy Color's banks, which an original Game Boy has not.
             {Emulator + "/probe-dmg.raw", 0x6400, 1, "0x6400 is in no memory region of this mGBA Game Boy state" + gb},
             {Emulator + "/probe-gb.raw", 0x6400, 1, ""},
             {Emulator + "/probe-gb.raw", 0x5410, 8, ""},
             {Emulator + "/probe-nes.fcs", FceuxRam + 0x7FF, 2,
              "0x84D is in no memory region of this FCEUX state but part of the state's own structure (its section "
              "and chunk headers, and the chunks of the CPU's registers and the other hardware)"},
             {Emulator + "/probe-nes.fcs", FceuxRam, 1, ""},
         }) {
        SCOPED_TRACE(c.path + " " + MemoryLayout::OffsetText(c.offset));
        LaidOutState state = Opened(c.path);
        ASSERT_TRUE(state.Layout().has_value());
        EXPECT_EQ(state.Layout()->OutsideRegions(c.offset, c.width), c.outside);
    }
}

TEST(MemoryLayout, RegionsFoundInTheStateItself)
{
    TempDir dir;
    // The RAM chunk after other chunks, in a section 1 that is not the first,
    // in a zlib-packed file: its offset comes from the sections.
    const Bytes timing = Section(2, {{"JAMM", {0}}, {"IQLB", {1, 2, 3, 4}}});
    const Bytes cpu = Section(1, {{"PC", {0x0B, 0xC0}}, {"A", {0xAB}}, {"RAM", Ram({{0x000, 0x11}, {0x7FF, 0x22}})}});
    const Bytes data = [&] {
        Bytes all = timing;
        all.insert(all.end(), cpu.begin(), cpu.end());
        return all;
    }();
    const std::uint64_t ram = timing.size() + 5 + 10 + 9 + 8;

    struct Case {
        const char* name;
        Bytes file;
        std::uint64_t offset;
        std::string line;
        std::uint32_t value;
    };
    // The picture processor's chunks and the cartridge's work RAM where the
    // state holds them, at the sizes FCEUX gives them; a WRAM of 4 KiB
    // (another mapper's) is not taken for the 8 KiB at $6000.
    const Bytes ppu = Section(3, {{"NTAR", Bytes(0x800, 1)}, {"PPUR", {0, 0, 0, 0}}, {"SPRA", Bytes(0x100, 2)}});
    const Bytes small = Section(16, {{"WRAM", Bytes(0x1000, 3)}});
    const Bytes cart = Section(16, {{"WRAM", Bytes(0x2000, 4)}});
    const auto joined = [](std::vector<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    const std::uint64_t nametables = data.size() + 5 + 8;
    const std::uint64_t oam = nametables + 0x800 + 8 + 4 + 8;
    const std::uint64_t wram = data.size() + 5 + 8;

    const std::vector<Case> cases = {
        {"FCEUX, zlib", Fcsx(data, true), ram, "0x3A RAM $0000", 0x11},
        {"FCEUX, stored", Fcsx(data, false), ram + 0x7FF, "0x839 RAM $07FF", 0x22},
        {"FCEUX nametables", Fcsx(joined({data, ppu}), false), nametables + 0x3FF, "0xC46 nametables PPU $23FF", 1},
        {"FCEUX OAM without a palette", Fcsx(joined({data, ppu}), true), oam + 0x80, "0x10DB OAM $80", 2},
        {"FCEUX WRAM of 8 KiB", Fcsx(joined({data, cart}), false), wram + 0x10, "0x857 WRAM $6010", 4},
        {"FCEUX WRAM of 4 KiB", Fcsx(joined({data, small}), false), wram + 0x10, "0x857 in no region", 3},
        {"Game Boy Color", GbStruct(3, 0x5523, 0x77), 0x5523, "0x5523 WRAM bank 1 0xD123", 0x77},
        {"Game Boy Advance", GbStruct(3, 0xB523, 0x78, 0xC0), 0xB523, "0xB523 WRAM bank 7 0xD123", 0x78},
        {"Super Game Boy", GbStruct(3, 0x5523, 0x79, 0x20), 0x5523, "0x5523 WRAM 0xD123", 0x79},
        {"Game Boy", GbStruct(3, 0x6400, 0x7A, 0x00), 0x6400, "0x6400 in no region", 0x7A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaidOutState state = Opened(dir.write("state", c.file));
        ASSERT_TRUE(state.Layout().has_value());
        EXPECT_EQ(state.Layout()->WhereLine(c.offset), c.line);
        EXPECT_EQ(ReadValue(state, c.offset, 1), c.value);
    }
}

TEST(LayoutTable, OtherStatesGetNoLayout)
{
    TempDir dir;
    const std::string hunt = TempDir::read(Hunt + "/hunt-4.raw");
    const Bytes raw(hunt.begin(), hunt.end());
    Bytes shortState(raw.begin(), raw.end() - 1);
    Bytes newerVersion = raw;
    newerVersion[0] = 0x0C;
    const Bytes ram = Section(1, {{"RAM", Ram({})}});

    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"an mGBA struct cut short", shortState},
        {"an mGBA version not seen", newerVersion},
        {"a Game Boy version not seen", GbStruct(4, 0, 0)},
        {"FCEUX sections read as they are", ram},
        {"FCEUX without section 1", Fcsx(Section(2, {{"RAM", Ram({})}}), false)},
        {"FCEUX without the RAM chunk", Fcsx(Section(1, {{"PC", {0, 0}}}), false)},
        {"FCEUX with a RAM chunk of 1 KiB", Fcsx(Section(1, {{"RAM", Bytes(0x400)}}), false)},
        {"FCEUX with a chunk past its section", Fcsx(Bytes(ram.begin(), ram.end() - 1), false)},
        {"noise", Bytes(5000, 0x5A)},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        LaidOutState state = Opened(dir.write("state", bytes));
        EXPECT_FALSE(state.Layout().has_value()) << state.Layout()->Name();
    }
    EXPECT_EQ(LayoutTable::NoLayoutReason(),
              "no memory layout is known for this state, so its offsets have no console address (layouts are known "
              "for mGBA GBA states, mGBA Game Boy states, FCEUX states, bsnes-mercury states, Nestopia "
              "states, DeSmuME states, Mednafen Mega Drive states, Mednafen PC Engine states, Beetle PCE "
              "Fast states, Mednafen SNES states, Mednafen GBA states, Mednafen Master System states and "
              "Mednafen Game Gear states)");
}

TEST(MemoryLayout, RegionChoice)
{
    LaidOutState gba = Opened(Hunt + "/hunt-4.png");
    LaidOutState gb = Opened(Emulator + "/probe-gb.raw");
    LaidOutState dmg = Opened(Emulator + "/probe-dmg.raw");
    LaidOutState nes = Opened(Emulator + "/probe-wram.fcs");
    ASSERT_TRUE(gba.Layout() && gb.Layout() && dmg.Layout() && nes.Layout());
    using Range = marvek::RegionSelection::Range;

    struct Case {
        const MemoryLayout& layout;
        std::string names;
        std::vector<Range> ranges;
        std::string error;
    };
    const std::string gbaRegions = "its regions are I/O, palette, OAM, VRAM, IWRAM, EWRAM";
    const std::vector<Case> cases = {
        {*gba.Layout(), "IWRAM,EWRAM", {{0x19000, 0x61000}}, ""},
        {*gba.Layout(), "ewram", {{0x21000, 0x61000}}, ""},
        {*gba.Layout(), " VRAM , i/o ,EWRAM", {{0x400, 0x800}, {0x1000, 0x19000}, {0x21000, 0x61000}}, ""},
        {*gb.Layout(), "wram", {{0x4400, 0xC400}}, ""},
        {*gb.Layout(), "HRAM,IE", {{0x380, 0x400}}, ""},
        {*dmg.Layout(), "WRAM,vram", {{0x400, 0x2400}, {0x4400, 0x6400}}, ""},
        {*nes.Layout(), "wram", {{0x115B0, 0x135B0}}, ""},
        {*nes.Layout(), "palette,OAM", {{0x10AD, 0x10CD}, {0x10D5, 0x11D5}}, ""},
        {*nes.Layout(), "SRAM", {},
         "the FCEUX state has no region \"SRAM\"; its regions are RAM, nametables, palette, OAM, WRAM"},
        {*gba.Layout(), "EWRAM,WRAM", {}, "the mGBA GBA state has no region \"WRAM\"; " + gbaRegions},
        {*gba.Layout(), "IWRAM,,EWRAM", {},
         "a region name is missing in \"IWRAM,,EWRAM\"; the regions of the mGBA GBA state are I/O, palette, OAM, "
         "VRAM, IWRAM, EWRAM"},
        {*gb.Layout(), "IWRAM", {},
         "the mGBA Game Boy state has no region \"IWRAM\"; its regions are OAM, I/O, HRAM, IE, VRAM, WRAM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        const marvek::RegionSelection selection = c.layout.Select(c.names);
        EXPECT_EQ(selection.Error(), c.error);
        EXPECT_EQ(selection.Valid(), c.error.empty());
        EXPECT_EQ(selection.Ranges(), c.ranges);
    }

    // A value is in the selection only when all its bytes are.
    const marvek::RegionSelection work = gba.Layout()->Select("IWRAM,EWRAM");
    EXPECT_EQ(work.Names(), (std::vector<std::string>{"IWRAM", "EWRAM"}));
    struct Window {
        std::uint64_t offset;
        int width;
        bool covered;
    };
    for (const Window& w : std::vector<Window>{{0x21A4C, 2, true},
                                               {0x20FFF, 2, true},
                                               {0x60FFF, 1, true},
                                               {0x60FFF, 2, false},
                                               {0x18FFF, 1, false},
                                               {0x18FFF, 2, false},
                                               {0x28, 4, false}}) {
        EXPECT_EQ(work.Covers(w.offset, w.width), w.covered) << w.offset << " width " << w.width;
    }
}

TEST(MemoryLayout, StatesOfOneLayoutShareItsSpan)
{
    LaidOutState png = Opened(Hunt + "/hunt-4.png");
    LaidOutState raw = Opened(Hunt + "/hunt-5.raw");
    LaidOutState rzip = Opened(Hunt + "/hunt-4.rzip.state");
    LaidOutState gb = Opened(Emulator + "/probe-gb.raw");
    LaidOutState gbRzip = Opened(Emulator + "/probe-gb.rzip.state");
    LaidOutState fceux = Opened(Emulator + "/probe-nes.fcs");
    ASSERT_TRUE(png.Layout() && raw.Layout() && rzip.Layout() && gb.Layout() && gbRzip.Layout() && fceux.Layout());

    // The containers differ, yet both contents begin with the same struct. The span covers that
    // struct and leaves out the tail of the second: 528,448 - 397,312 = 131,136 bytes.
    const std::optional<marvek::ComparedSpan> mixed = png.Layout()->SharedSpan(*rzip.Layout());
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(mixed->Length, 0x61000u);
    EXPECT_EQ(mixed->Note, "both hold an mGBA GBA state: compared over its 397,312 bytes; what follows it (save "
                           "data: none in the first, 131,136 bytes in the second) is left out");
    // Saved at one moment by libmgba and by RetroArch's core, the two hold
    // the same memory in every region (they differ in three bytes of the
    // header, at 0x310).
    std::vector<unsigned char> a(0x61000), b(0x61000);
    // Both reads must be complete, or the loop would compare the zeros the vectors were made with.
    ASSERT_EQ(png.Content().ReadAt(0, a.data(), a.size()), 0x61000);
    ASSERT_EQ(rzip.Content().ReadAt(0, b.data(), b.size()), 0x61000);
    // Compares region by region and not the whole span, because the headers differ although the
    // memory doesn't. A failure names the region.
    for (const marvek::MemoryRegion& region : png.Layout()->Regions()) {
        EXPECT_TRUE(std::equal(a.begin() + static_cast<std::ptrdiff_t>(region.Offset),
                               a.begin() + static_cast<std::ptrdiff_t>(region.End()),
                               b.begin() + static_cast<std::ptrdiff_t>(region.Offset)))
            << region.Name;
    }

    const std::optional<marvek::ComparedSpan> same = png.Layout()->SharedSpan(*raw.Layout());
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->Length, 0x61000u);
    // With nothing left out on either side there is nothing to tell, so the note stays empty.
    EXPECT_EQ(same->Note, "");

    // Here the longer state comes first, the reverse of the case above, which shows that the note
    // assigns the extra bytes to the right side.
    const std::optional<marvek::ComparedSpan> gbMixed = gbRzip.Layout()->SharedSpan(*gb.Layout());
    ASSERT_TRUE(gbMixed.has_value());
    EXPECT_EQ(gbMixed->Length, 0x11800u);
    EXPECT_EQ(gbMixed->Note, "both hold an mGBA Game Boy state: compared over its 71,680 bytes; what follows it "
                             "(save data: 131,136 bytes in the first, none in the second) is left out");

    const std::optional<marvek::ComparedSpan> whole = fceux.Layout()->SharedSpan(*fceux.Layout());
    ASSERT_TRUE(whole.has_value());
    // For this format the span is the whole decoded state, 79,280 bytes.
    EXPECT_EQ(whole->Length, 79280u);

    // Many states: each file that holds more is named.
    LaidOutState rzip5 = Opened(Hunt + "/hunt-5.rzip.state");
    ASSERT_TRUE(rzip5.Layout());
    // The overload for many states takes pointers, so &* turns each optional's content into one.
    // They point into the states opened above, which must still be alive.
    const std::optional<marvek::ComparedSpan> many =
        MemoryLayout::SharedSpan({&*png.Layout(), &*raw.Layout(), &*rzip.Layout(), &*rzip5.Layout()});
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(many->Length, 0x61000u);
    // Files are counted from 1 in the order passed: the two rzip states are third and fourth, and
    // the first two go unnamed because they hold nothing beyond the struct.
    EXPECT_EQ(many->Note, "all 4 hold an mGBA GBA state: compared over its 397,312 bytes; what follows it (save "
                          "data: 131,136 bytes in File 3, 131,136 bytes in File 4) is left out");
    // The same state may appear twice in the list.
    const std::optional<marvek::ComparedSpan> plain =
        MemoryLayout::SharedSpan({&*png.Layout(), &*raw.Layout(), &*png.Layout()});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->Note, "");
    // One state of another layout is enough to leave the whole group without a span.
    EXPECT_FALSE(MemoryLayout::SharedSpan({&*png.Layout(), &*raw.Layout(), &*gb.Layout()}).has_value());

    // Two mGBA states of different consoles share nothing either: the layout has to match, not
    // just the emulator.
    EXPECT_FALSE(png.Layout()->SharedSpan(*gb.Layout()).has_value());
    EXPECT_FALSE(gb.Layout()->SharedSpan(*fceux.Layout()).has_value());
}

// RetroArch's bsnes-mercury, Nestopia and DeSmuME cores (tests/data/emulator/
// cores, scripts/make-core-states.sh): the first and last bytes of every
// region hold what the test cartridges wrote there, and the bytes beside
// them lie in no region. The SNES cartridges write marker B at the first 16
// bytes of their RAM and marker A at its last, marker A at the first of
// WRAM, VRAM, OAM and CGRAM and marker B at their last; the NES and DS ones
// as their sources say.
TEST(MemoryLayout, RetroArchCoreStatesPutTheBytesWhereTheLayoutSays)
{
    const std::string cores = Emulator + "/cores";
    const std::string snes = "bsnes-mercury state";
    const std::vector<StateCase> cases = {
        {cores + "/snes.rzip.state",
         snes,
         {
             {0x258, 0, 0, "0x258 in no region", Kind::NoRegion},
             {0x2AA2, 0, 0, "0x2AA2 in no region", Kind::NoRegion},
             {0x2AA3, 1, 0x4D, "0x2AA3 WRAM $7E0000"},
             {0x2BA5, 2, 1087, "0x2BA5 WRAM $7E0102"},
             {0x22AA2, 1, 0xCE, "0x22AA2 WRAM $7FFFFF"},
             {0x22AA3, 0, 0, "0x22AA3 in no region", Kind::NoRegion},
         }},
        // The picture processor's memories by their bytes; CGRAM keeps 15 bits
        // of each colour (0xCE written, 0x4E kept).
        {cores + "/snes-ppu.rzip.state",
         snes,
         {
             {0x35457, 0, 0, "0x35457 in no region", Kind::NoRegion},
             {0x35458, 1, 0x4D, "0x35458 VRAM $00"},
             {0x45457, 1, 0xCE, "0x45457 VRAM $FFFF"},
             {0x45458, 0, 0, "0x45458 in no region", Kind::NoRegion},
             {0x55457, 0, 0, "0x55457 in no region", Kind::NoRegion},
             {0x55458, 1, 0x4D, "0x55458 OAM $00"},
             {0x55677, 1, 0xCE, "0x55677 OAM $21F"},
             {0x55678, 1, 0x4D, "0x55678 CGRAM $00"},
             {0x55877, 1, 0x4E, "0x55877 CGRAM $1FF"},
             {0x55878, 0, 0, "0x55878 in no region", Kind::NoRegion},
         }},
        // The cartridge's RAM right after the 0x258-byte header; everything
        // after it moves by its size.
        {cores + "/snes-sram-2k.rzip.state",
         snes,
         {
             {0x257, 0, 0, "0x257 in no region", Kind::NoRegion},
             {0x258, 1, 0xE7, "0x258 SRAM $00"},
             {0xA57, 1, 0x67, "0xA57 SRAM $7FF"},
             {0xA58, 0, 0, "0xA58 in no region", Kind::NoRegion},
             {0x32A2, 0, 0, "0x32A2 in no region", Kind::NoRegion},
             {0x32A3, 1, 0x4D, "0x32A3 WRAM $7E0000"},
             {0x232A2, 1, 0xCE, "0x232A2 WRAM $7FFFFF"},
             {0x35C58, 1, 0x4D, "0x35C58 VRAM $00"},
             {0x56077, 1, 0x4E, "0x56077 CGRAM $1FF"},
         }},
        {cores + "/snes-sram-8k.rzip.state",
         snes,
         {
             {0x258, 1, 0xE7, "0x258 SRAM $00"},
             {0x2257, 1, 0x67, "0x2257 SRAM $1FFF"},
             {0x2258, 0, 0, "0x2258 in no region", Kind::NoRegion},
             {0x4AA3, 1, 0x4D, "0x4AA3 WRAM $7E0000"},
             {0x24AA2, 1, 0xCE, "0x24AA2 WRAM $7FFFFF"},
             {0x24AA3, 0, 0, "0x24AA3 in no region", Kind::NoRegion},
             {0x37458, 1, 0x4D, "0x37458 VRAM $00"},
             {0x47457, 1, 0xCE, "0x47457 VRAM $FFFF"},
             {0x57458, 1, 0x4D, "0x57458 OAM $00"},
             {0x57677, 1, 0xCE, "0x57677 OAM $21F"},
             {0x57678, 1, 0x4D, "0x57678 CGRAM $00"},
             {0x57877, 1, 0x4E, "0x57877 CGRAM $1FF"},
             {0x57878, 0, 0, "0x57878 in no region", Kind::NoRegion},
         }},
        {cores + "/snes-sram-32k.rzip.state",
         snes,
         {
             {0x258, 1, 0xE7, "0x258 SRAM $00"},
             {0x8257, 1, 0x67, "0x8257 SRAM $7FFF"},
             {0x8258, 0, 0, "0x8258 in no region", Kind::NoRegion},
             {0xAAA3, 1, 0x4D, "0xAAA3 WRAM $7E0000"},
             {0x2AAA2, 1, 0xCE, "0x2AAA2 WRAM $7FFFFF"},
             {0x3D458, 1, 0x4D, "0x3D458 VRAM $00"},
             {0x5D877, 1, 0x4E, "0x5D877 CGRAM $1FF"},
         }},
        // Each memory's chunk begins with a flag byte, which is in no region.
        {cores + "/nestopia.rzip.state",
         "Nestopia state",
         {
             {0x37, 0, 0, "0x37 in no region", Kind::NoRegion},
             {0x38, 1, 0x4D, "0x38 RAM $0000"},
             {0x33A, 2, 1084, "0x33A RAM $0302"},
             {0x837, 1, 0xCE, "0x837 RAM $07FF"},
             {0x838, 0, 0, "0x838 in no region", Kind::NoRegion},
         }},
        {cores + "/nestopia-wram.rzip.state",
         "Nestopia state",
         {
             {0x15B, 1, 0x3C, "0x15B RAM $0123"},
             {0x837, 1, 0xC3, "0x837 RAM $07FF"},
             {0x9C2, 0, 0, "0x9C2 in no region", Kind::NoRegion},
             {0x9C3, 1, 0x2A, "0x9C3 palette PPU $3F00"},
             {0x9E2, 1, 0x15, "0x9E2 palette PPU $3F1F"},
             {0x9EC, 1, 0x0A, "0x9EC OAM $00"},
             {0xAEB, 1, 0xA0, "0xAEB OAM $FF"},
             {0xAEC, 0, 0, "0xAEC in no region", Kind::NoRegion},
             {0xAF5, 1, 0x4E, "0xAF5 nametables PPU $2000"},
             {0x12F4, 1, 0xE4, "0x12F4 nametables PPU $27FF"},
             {0x12F5, 0, 0, "0x12F5 in no region", Kind::NoRegion},
             {0x1316, 0, 0, "0x1316 in no region", Kind::NoRegion},
             {0x1317, 1, 0x61, "0x1317 WRAM $6000"},
             {0x143A, 1, 0x7B, "0x143A WRAM $6123"},
             {0x3316, 1, 0x7F, "0x3316 WRAM $7FFF"},
             {0x3317, 0, 0, "0x3317 in no region", Kind::NoRegion},
         }},
        // Main RAM begins with the cartridge's ARM9 code, loaded at
        // 0x02000000; near its end the copy of the cartridge's header the
        // console keeps at 0x027FFE00, which main RAM's mirror puts at
        // 0x023FFE00.
        {cores + "/nds.rzip.state",
         "DeSmuME state",
         {
             {0xC6DF, 0, 0, "0xC6DF in no region", Kind::NoRegion},
             {0xC6E0, 4, 0xE3A00621, "0xC6E0 main RAM 0x02000000"},
             {0x10C6E0, 1, 0x4D, "0x10C6E0 main RAM 0x02100000"},
             {0x10C7E4, 4, 1090, "0x10C7E4 main RAM 0x02100104"},
             {0x3FC6E0, 1, 0xE7, "0x3FC6E0 main RAM 0x023F0000"},
             {0x40C4E0, 4, 0x5652414D, "0x40C4E0 main RAM 0x023FFE00"},
             {0x40C6DF, 0, 0, "0x40C6DF main RAM 0x023FFFFF"},
             {0x40C6E0, 0, 0, "0x40C6E0 in no region", Kind::NoRegion},
             // The ARM7's code, loaded at 0x03800000 ("b ."), and the end of
             // its entry.
             {0x8B7B04, 0, 0, "0x8B7B04 in no region", Kind::NoRegion},
             {0x8B7B05, 4, 0xEAFFFFFE, "0x8B7B05 ARM7 WRAM 0x03800000"},
             {0x8C7B04, 0, 0, "0x8C7B04 ARM7 WRAM 0x0380FFFF"},
             {0x8C7B05, 0, 0, "0x8C7B05 in no region", Kind::NoRegion},
         }},
    };
    for (const StateCase& c : cases) {
        CheckProbes(c);
    }
}

// Every row of the layout table marks its work RAM, and nothing else: the
// regions named here are work RAM, every other region of the state is not,
// and every region named is there.
TEST(MemoryLayout, EveryLayoutMarksItsWorkRam)
{
    struct Case {
        std::string path;
        std::string layout;
        std::vector<std::string> workRam;
    };
    const std::string cores = Emulator + "/cores";
    const std::string mednafen = Emulator + "/mednafen";
    const std::vector<Case> cases = {
        {Hunt + "/hunt-4.raw", "mGBA GBA state", {"IWRAM", "EWRAM"}},
        {Emulator + "/probe-gb.raw", "mGBA Game Boy state", {"HRAM", "WRAM"}},
        {Emulator + "/probe-dmg.raw", "mGBA Game Boy state", {"HRAM", "WRAM"}},
        {Emulator + "/probe-wram.fcs", "FCEUX state", {"RAM", "WRAM"}},
        {cores + "/nestopia-wram.rzip.state", "Nestopia state", {"RAM", "WRAM"}},
        {cores + "/snes-sram-8k.rzip.state", "bsnes-mercury state", {"WRAM"}},
        {cores + "/nds.rzip.state", "DeSmuME state", {"main RAM", "ARM7 WRAM"}},
        {mednafen + "/probe-gba.mca", "Mednafen GBA state", {"EWRAM", "IWRAM"}},
        {mednafen + "/snes-faust.mca", "Mednafen SNES state", {"WRAM"}},
        {mednafen + "/md.mca", "Mednafen Mega Drive state", {"RAM"}},
        {mednafen + "/pce.mca", "Mednafen PC Engine state", {"RAM"}},
        {mednafen + "/pce-beetle.state", "Beetle PCE Fast state", {"RAM"}},
        {mednafen + "/sms.mca", "Mednafen Master System state", {"RAM"}},
        {mednafen + "/gg.mca", "Mednafen Game Gear state", {"RAM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LaidOutState state = Opened(c.path);
        ASSERT_TRUE(state.Layout().has_value()) << "read as " << state.ReadAs();
        EXPECT_EQ(state.Layout()->Name(), c.layout);
        std::vector<std::string> seen;
        for (const MemoryRegion& region : state.Layout()->Regions()) {
            const bool named = std::find(c.workRam.begin(), c.workRam.end(), region.Name) != c.workRam.end();
            EXPECT_EQ(region.WorkRam, named) << region.Name;
            if (region.WorkRam) {
                seen.push_back(region.Name);
            }
        }
        for (const std::string& name : c.workRam) {
            EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name << " is missing";
        }
    }
}
