// The byte order of a run: asked for, or else the one of the deciding
// state's layout; only a layout that chose high byte first is said.

#include "layout/byte_order_choice.h"
#include "layout/laid_out_state.h"
#include "layout/memory_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using marvek::ByteOrderChoice;
using marvek::LayoutFormat;
using marvek::MemoryLayout;
using marvek::MemoryRegion;
using Asked = ByteOrderChoice::Asked;

namespace {

LayoutFormat Row(const char* name, MemoryRegion::ByteOrder order)
{
    LayoutFormat row;
    row.Name = name;
    row.System = marvek::Console::MegaDrive;
    row.Order = order;
    return row;
}

} // namespace

TEST(ByteOrderChoice, TheOptionsFirstThenTheLayout)
{
    const LayoutFormat bigRow = Row("Mednafen Mega Drive state", MemoryRegion::ByteOrder::Big);
    const LayoutFormat littleRow = Row("mGBA GBA state", MemoryRegion::ByteOrder::Little);
    MemoryRegion workRam;
    workRam.Name = "work_ram";
    workRam.Offset = 0xF5;
    workRam.Size = 0x10000;
    workRam.BusBase = 0xFF0000;
    const std::vector<MemoryRegion> ram = {workRam};
    const MemoryLayout big(bigRow, ram, 0x24000);
    const MemoryLayout little(littleRow, ram, 0x24000);
    // MemoryLayout gives every region the row's order.
    ASSERT_EQ(big.Regions().front().Order, MemoryRegion::ByteOrder::Big);

    struct Case {
        const MemoryLayout* layout;
        Asked asked;
        bool bigEndian;
        std::string note;  // Note("read")
    };
    const std::string said = "is a Mednafen Mega Drive state: its values are read high byte first";
    const std::vector<Case> cases = {
        {&big, Asked::Nothing, true, said},
        {&big, Asked::LowFirst, false, ""},
        {&big, Asked::HighFirst, true, ""},
        {&little, Asked::Nothing, false, ""},
        {&little, Asked::LowFirst, false, ""},
        {&little, Asked::HighFirst, true, ""},
        {nullptr, Asked::Nothing, false, ""},
        {nullptr, Asked::LowFirst, false, ""},
        {nullptr, Asked::HighFirst, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.layout ? c.layout->Name() : "no layout") << ", asked "
                                        << static_cast<int>(c.asked));
        const ByteOrderChoice choice(c.layout, c.asked);
        EXPECT_EQ(choice.BigEndian(), c.bigEndian);
        EXPECT_EQ(choice.ByLayout(), !c.note.empty());
        EXPECT_EQ(choice.Note("read"), c.note);
    }
    EXPECT_EQ(ByteOrderChoice(&big, Asked::Nothing).Note("written"),
              "is a Mednafen Mega Drive state: its values are written high byte first");
    EXPECT_EQ(ByteOrderChoice::OrderText(MemoryRegion::ByteOrder::Little), "low byte first");
}

TEST(ByteOrderChoice, TheStatesOwnLayoutDecidesWhenOpenedForItAlone)
{
    // A scan opens its files for the layout alone: a Mednafen state, whose
    // regions are found in its entries, streams out of its gzip file and is
    // still read for them, so that its console's order counts.
    struct Case {
        std::string path;
        std::string layout;
        bool bigEndian;
    };
    const std::vector<Case> cases = {
        {std::string(MARVEK_EMULATOR_STATES) + "/mednafen/md.mca", "Mednafen Mega Drive state", true},
        {std::string(MARVEK_EMULATOR_STATES) + "/mednafen/md-2.mca", "Mednafen Mega Drive state", true},
        {std::string(MARVEK_REAL_STATES) + "/hunt/hunt-1.png", "mGBA GBA state", false},
        {std::string(MARVEK_EMULATOR_STATES) + "/probe-nes.fcs", "FCEUX state", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        marvek::LaidOutState state;
        ASSERT_TRUE(state.OpenForLayout(c.path)) << state.Error();
        ASSERT_TRUE(state.Layout().has_value());
        EXPECT_EQ(state.Layout()->Name(), c.layout);
        EXPECT_EQ(ByteOrderChoice(&*state.Layout(), Asked::Nothing).BigEndian(), c.bigEndian);
    }
}
