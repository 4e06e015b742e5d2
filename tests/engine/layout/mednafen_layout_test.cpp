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
