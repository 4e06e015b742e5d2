// The layouts of RetroArch's bsnes-mercury, Nestopia and DeSmuME states on
// damaged copies of states the cores wrote: a state that claims the layout
// and breaks it (a size that fits no arrangement, a chunk or entry running
// past the one around it or the end, a chunk tree nested without end, a
// memory stored packed) gets no layout, or loses the region it breaks,
// rather than a wrong address; one without a layout says which format it
// begins as and what it breaks.

#include "layout/laid_out_state.h"
#include "layout/layout_table.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using marvek::LaidOutState;

namespace {

const std::string Cores = std::string(MARVEK_EMULATOR_STATES) + "/cores";

void PutLittle(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void SetLittle32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The decoded content of a committed state (its MEM block).
Bytes Decoded(const std::string& path)
{
    LaidOutState state;
    EXPECT_TRUE(state.Open(path)) << path << ": " << state.Error();
    Bytes bytes(state.Size());
    EXPECT_EQ(state.Content().ReadAt(0, bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

// RetroArch's RASTATE around `mem`: the MEM block, then END.
Bytes Rastate(const Bytes& mem)
{
    Bytes out = {'R', 'A', 'S', 'T', 'A', 'T', 'E', 1};
    for (const char* tag : {"MEM ", "END "}) {
        const Bytes& data = tag[0] == 'M' ? mem : Bytes();
        out.insert(out.end(), tag, tag + 4);
        PutLittle(out, data.size(), 4);
        out.insert(out.end(), data.begin(), data.end());
        out.resize((out.size() + 7) / 8 * 8, 0);
    }
    return out;
}

struct Damage {
    Damage(const char* name, std::function<void(Bytes&)> apply, std::uint64_t offset = 0, std::string line = {})
        : Name(name), Apply(std::move(apply)), Offset(offset), Line(std::move(line))
    {
    }

    const char* Name;
    std::function<void(Bytes&)> Apply;
    // The line of --where for `Offset` in the damaged state; empty: it has
    // no layout.
    std::uint64_t Offset = 0;
    std::string Line;
};

// A state without a layout says why: the format it begins as, and what it
// breaks.
void ExpectBroken(const LaidOutState& state, const std::string& format)
{
    EXPECT_EQ(state.NoLayoutReason().rfind("this state begins as a " + format + " but ", 0), 0u)
        << state.NoLayoutReason();
}

void CheckDamage(const std::string& path, const std::string& format, const std::vector<Damage>& cases)
{
    const Bytes whole = Decoded(path);
    TempDir dir;
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes bytes = whole;
        c.Apply(bytes);
        LaidOutState state;
        ASSERT_TRUE(state.Open(dir.write("state", Rastate(bytes)))) << state.Error();
        if (c.Line.empty()) {
            EXPECT_FALSE(state.Layout().has_value()) << state.Layout()->Name();
            ExpectBroken(state, format);
        } else {
            ASSERT_TRUE(state.Layout().has_value());
            EXPECT_EQ(state.Layout()->WhereLine(c.Offset), c.Line);
        }
    }
}

void Nothing(Bytes&) {}

} // namespace

TEST(CoreLayouts, BsnesStateOfASizeNoCartridgeGivesGetsNoLayout)
{
    CheckDamage(Cores + "/snes-sram-8k.rzip.state", "bsnes-mercury state",
                {
                    {"as written", Nothing, 0x4AA3, "0x4AA3 WRAM $7E0000"},
                    {"one byte more", [](Bytes& b) { b.push_back(0); }},
                    {"one byte less", [](Bytes& b) { b.pop_back(); }},
                    {"12 KiB of cartridge RAM", [](Bytes& b) { b.resize(b.size() + 0x1000); }},
                    {"64 KiB of cartridge RAM", [](Bytes& b) { b.resize(b.size() - 0x2000 + 0x10000); }},
                    {"cut to the size without RAM", [](Bytes& b) { b.resize(375848); }, 0x2AA3,
                     "0x2AA3 WRAM $7E0000"},
                    {"a hash that is not hex", [](Bytes& b) { b[40] = 'g'; }},
                    {"another profile", [](Bytes& b) { b[0x248] = 'A'; }},
                });
    // A state that does not begin as one (another signature, a version not
    // seen) gets the reason of every state without a layout.
    TempDir dir;
    const Bytes whole = Decoded(Cores + "/snes.rzip.state");
    for (const auto& [at, value] : {std::pair<std::size_t, std::uint8_t>{3, '2'}, {4, 28}}) {
        Bytes other = whole;
        other[at] = value;
        LaidOutState state;
        ASSERT_TRUE(state.Open(dir.write("state", Rastate(other)))) << state.Error();
        EXPECT_FALSE(state.Layout().has_value());
        EXPECT_EQ(state.NoLayoutReason(), marvek::LayoutTable::NoLayoutReason());
    }
}

TEST(CoreLayouts, BrokenNestopiaChunksGetNoLayoutOrLoseTheirRegion)
{
    // In nestopia-wram: the state's size at 4; CPU at 0x18 (size at 0x1C),
    // its RAM at 0x2F (size at 0x33, flag at 0x37); PPU's NMT at 0xAEC;
    // IMG at 0x12FE, its MPR at 0x1306 (size at 0x130A), WRM at 0x130E
    // (size at 0x1312).
    CheckDamage(Cores + "/nestopia-wram.rzip.state", "Nestopia state",
                {
                    {"as written", Nothing, 0x1317, "0x1317 WRAM $6000"},
                    {"the state's size past the end", [](Bytes& b) { SetLittle32(b, 4, 21463 - 8 + 1); }},
                    {"CPU past the state", [](Bytes& b) { SetLittle32(b, 0x1C, 0x7FFFFFFF); }},
                    {"RAM past CPU", [](Bytes& b) { SetLittle32(b, 0x1C, 0x100); }},
                    {"RAM past the state", [](Bytes& b) { SetLittle32(b, 0x33, 0x836); }},
                    {"RAM of another size", [](Bytes& b) { SetLittle32(b, 0x33, 0x401); }},
                    {"RAM stored packed", [](Bytes& b) { b[0x37] = 1; }},
                    {"no CPU chunk", [](Bytes& b) { b[0x18] = 'X'; }},
                    // The rest of the state's regions stay where they are.
                    {"WRM past MPR", [](Bytes& b) { SetLittle32(b, 0x1312, 0x40AD); }, 0x1317, "0x1317 in no region"},
                    {"MPR past IMG", [](Bytes& b) { SetLittle32(b, 0x130A, 0x40AE); }, 0x38, "0x38 RAM $0000"},
                    {"WRM stored packed", [](Bytes& b) { b[0x1316] = 1; }, 0x1317, "0x1317 in no region"},
                    {"NMT of 4 KiB", [](Bytes& b) { SetLittle32(b, 0xAF0, 0x1001); }, 0xAF5, "0xAF5 in no region"},
                });
}

TEST(CoreLayouts, NestopiaChunksNestedWithoutEndGetNoLayout)
{
    // "NST\x1A", then CPU chunks each holding only the next, 10,000 deep,
    // and no RAM anywhere; and a tree of a thousand empty chunks side by
    // side before the RAM.
    const int depth = 10000;
    Bytes nested;
    for (int i = 0; i < depth; ++i) {
        nested.insert(nested.end(), {'C', 'P', 'U', 0});
        PutLittle(nested, static_cast<std::uint64_t>(depth - i - 1) * 8, 4);
    }
    Bytes state = {'N', 'S', 'T', 0x1A};
    PutLittle(state, nested.size(), 4);
    state.insert(state.end(), nested.begin(), nested.end());

    Bytes wide = {'N', 'S', 'T', 0x1A};
    Bytes cpu;
    for (int i = 0; i < 5000; ++i) {
        cpu.insert(cpu.end(), {'R', 'E', 'G', 0, 0, 0, 0, 0});
    }
    cpu.insert(cpu.end(), {'R', 'A', 'M', 0});
    PutLittle(cpu, 0x801, 4);
    cpu.resize(cpu.size() + 0x801, 0);
    PutLittle(wide, cpu.size() + 8, 4);
    wide.insert(wide.end(), {'C', 'P', 'U', 0});
    PutLittle(wide, cpu.size(), 4);
    wide.insert(wide.end(), cpu.begin(), cpu.end());

    TempDir dir;
    for (const Bytes* bytes : {&state, &wide}) {
        LaidOutState opened;
        ASSERT_TRUE(opened.Open(dir.write("state", Rastate(*bytes)))) << opened.Error();
        EXPECT_FALSE(opened.Layout().has_value());
        ExpectBroken(opened, "Nestopia state");
    }
}

TEST(CoreLayouts, BrokenDesmumeStatesGetNoLayout)
{
    // The header's data size at 24, the packed size at 28; chunk 4 at
    // 0x6B4 (its size at 0x6B8), its entries ITCM at 0x6BC, DTCM at 0x86C8,
    // WRAM at 0xC6D4 (element size at 0xC6D8, count at 0xC6DC).
    CheckDamage(Cores + "/nds.rzip.state", "DeSmuME state",
                {
                    {"as written", Nothing, 0xC6E0, "0xC6E0 main RAM 0x02000000"},
                    {"packed", [](Bytes& b) { SetLittle32(b, 28, 0x123456); }},
                    {"another header length", [](Bytes& b) { SetLittle32(b, 16, 16); }},
                    {"the data size short of chunk 4", [](Bytes& b) { SetLittle32(b, 24, 0x6B4 + 8); }},
                    {"chunk 4 past the end", [](Bytes& b) { SetLittle32(b, 0x6B8, 0xFFFFFFF0); }},
                    {"WRAM past chunk 4", [](Bytes& b) { SetLittle32(b, 0x6B8, 0xC6E0 - 0x6BC + 0x1000); }},
                    {"WRAM past the data", [](Bytes& b) { SetLittle32(b, 0xC6DC, 0x900000); }},
                    {"WRAM's size overflowing 32 bits", [](Bytes& b) { SetLittle32(b, 0xC6D8, 0x10000); }},
                    {"ITCM past chunk 4", [](Bytes& b) { SetLittle32(b, 0x6C4, 0x8B3061); }},
                    {"WRAM of 2 MiB", [](Bytes& b) { SetLittle32(b, 0xC6DC, 0x200000); }},
                    {"the end of chunks before chunk 4", [](Bytes& b) { SetLittle32(b, 0x4BC, 0xFFFFFFFF); }},
                    {"no WRAM entry", [](Bytes& b) { b[0xC6D4] = 'X'; }},
                    // The ARM7's chunk at 0x8B3AE5 (its size at 0x8B3AE9),
                    // its entry M7ER at 0x8B7AF9: main RAM stays.
                    {"M7ER past the ARM7's chunk", [](Bytes& b) { SetLittle32(b, 0x8B3AE9, 0x4020); }, 0x8B7B05,
                     "0x8B7B05 in no region"},
                    {"M7ER of 32 KiB", [](Bytes& b) { SetLittle32(b, 0x8B7B01, 0x8000); }, 0xC6E0,
                     "0xC6E0 main RAM 0x02000000"},
                });
}
