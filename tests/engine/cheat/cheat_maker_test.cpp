// Cheat files: the exact texts of each format for the addresses the layout
// gives (the texts of tests/data/emulator/cheats, which mGBA, the mGBA core
// of RetroArch and FCEUX were seen to load and apply, and more of the same
// form), and every refusal with its reason.

#include "cheat/cheat_maker.h"
#include "layout/laid_out_state.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using marvek::CheatMaker;
using marvek::CheatOutcome;
using marvek::LaidOutState;
using marvek::MemoryLayout;
using marvek::ValueType;

namespace {

// Root of the emulator test data, taken from a macro the build must define. The Game Boy and NES
// states are opened below it, and the expected cheat files are read from its cheats folder.
const std::string Emulator = MARVEK_EMULATOR_STATES;

// The layouts of one state a console, opened once.
struct States {
    // In the rows below offset 0x21000 stands for console address 0x02000000 and 0x19000 for
    // 0x03000000, so 0x21A4C becomes 0x02000A4C.
    LaidOutState Gba;
    // Offset 0x4400 is address 0xC000 here, so 0x4523 lies 0x123 bytes in and becomes 0xC123.
    LaidOutState Gb;
    // Offset 0x4D is CPU address $0000, so 0x170 becomes $0123 and 0x84C becomes $07FF.
    LaidOutState Nes;

    // Each test builds its own States, so the three files are opened again per test. GoogleTest's
    // ASSERT macros return from the function and cannot be used in a constructor, hence EXPECT,
    // with Error() streamed in so that a failed open shows its reason.
    States()
    {
        EXPECT_TRUE(Gba.Open(std::string(MARVEK_REAL_STATES) + "/hunt/hunt-4.png")) << Gba.Error();
        EXPECT_TRUE(Gb.Open(Emulator + "/probe-gb.raw")) << Gb.Error();
        EXPECT_TRUE(Nes.Open(Emulator + "/probe-nes.fcs")) << Nes.Error();
        // A separate check from opening, because the tests dereference Layout() to get the
        // pointers they hand to CheatMaker.
        EXPECT_TRUE(Gba.Layout() && Gb.Layout() && Nes.Layout());
    }
};

// One call of CheatMaker::Make and its outcome. Rows fill it by position, so a new field in the
// middle would shift the values of every row.
struct Case {
    const MemoryLayout* layout;
    // One or more OFFSET=VALUE pairs separated by commas, with offsets counted in the decoded
    // state and not on the console's bus.
    std::string edits;
    int width;
    bool isSigned;
    std::string format;
    std::string name;
    std::string expected; // the text, or the reason when `refused`
    // Last and defaulted, so rows that expect a cheat text can leave it out.
    bool refused = false;
};

// Runs Make on each row and compares the whole string, so a change in spacing, letter case or line
// ends of a format fails as much as a wrong code does.
void Check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        // Names the row in any failure message, since all rows share the same expectations.
        SCOPED_TRACE(c.format + " " + c.edits + " width " + std::to_string(c.width) + (c.isSigned ? " signed" : ""));
        const CheatOutcome outcome = CheatMaker::Make(c.layout, c.edits, ValueType{c.width, c.isSigned}, c.format, c.name);
        EXPECT_EQ(outcome.Ok(), !c.refused);
        // Picks the side of the outcome the row is about: the reason for a refusal, the file's
        // text otherwise.
        EXPECT_EQ(c.refused ? outcome.Error : outcome.Text, c.expected);
        if (c.refused) {
            // A refusal must leave no partial text, even where an earlier edit of the same list
            // was fine.
            EXPECT_EQ(outcome.Text, "");
        }
    }
}

} // namespace

// Compares Make's output byte for byte with the committed cheat files, so these files and the
// formats can only change together.
TEST(CheatMaker, TextsTheEmulatorsApplied)
{
    // Kept in a local for the whole test, as the layout pointers below are taken from it.
    const States s;
    const MemoryLayout* gba = &*s.Gba.Layout();
    // The hunt's health, 16-bit at 0x21A4C: the files of the emulator tests.
    const MemoryLayout* gb = &*s.Gb.Layout();
    // The Game Boy probe's: work RAM bank 0 from 0x4400, high RAM at 0x380.
    struct Case {
        // This local Case hides the one above: it names a file to compare with in place of an
        // expected text, and has no refusals.
        const MemoryLayout* layout;
        std::string edits;
        int width;
        std::string format;
        std::string file;
        std::string name = "Health";
    };
    // Rows without a name get "Health". Offset 0x53FF is 0xFFF past 0x4400, so it is 0xCFFF, the
    // last byte of work RAM bank 0; 0x390 is 0x10 past 0x380, so it is 0xFF90 in high RAM.
    for (const Case& c : std::vector<Case>{
             {gba, "0x21A4C=999", 2, "mgba", "hunt-health-codebreaker.cheats"},
             {gba, "0x21A4C=42", 1, "mgba", "hunt-health-codebreaker8.cheats"},
             {gba, "0x21A4C=999", 4, "mgba", "hunt-health-plain32.cheats"},
             {gba, "0x21A4C=999", 2, "retroarch", "hunt-health.cht"},
             {gb, "0x53FF=0x5A", 1, "mgba", "probe-gb-wram8.cheats", "Last byte"},
             {gb, "0x4522=0xBEEF", 2, "mgba", "probe-gb-wram16.cheats", "Work RAM"},
             {gb, "0x390=0x12345678", 4, "mgba", "probe-gb-hram32.cheats", "High RAM"},
         }) {
        SCOPED_TRACE(c.file);
        const CheatOutcome outcome = CheatMaker::Make(c.layout, c.edits, ValueType{c.width}, c.format, c.name);
        // Checked beside the text, so that a refusal shows its reason and not just an empty text.
        EXPECT_EQ(outcome.Error, "");
        EXPECT_EQ(outcome.Text, TempDir::read(Emulator + "/cheats/" + c.file));
    }
}

// Spells out the expected texts, to cover what the committed files do not: several edits in one
// cheat, negative values, a format name in capitals, a space after the comma, and an empty name,
// which is replaced by a list of addresses and values.
TEST(CheatMaker, TextOfEachFormat)
{
    const States s;
    // The width decides the code's form. One byte puts 3 in place of the address's first digit
    // (32000A4F 0042), two bytes put 8 (82000A4C 03E7), and four bytes keep the address and join
    // the value with a colon. The decimal offset 137807 is 0x21A4F.
    const MemoryLayout* gba = &*s.Gba.Layout();
    // A wider value is split into one line a byte: 999 is 0x03E7, so $0200 gets e7 and $0201 gets
    // 03. Each line repeats the cheat's full name, also when the name is built from several edits.
    const MemoryLayout* nes = &*s.Nes.Layout();
    // A code is 01, the value, then the address with its low byte first: -2 at 0xC123 gives 01,
    // FE, 23, C1. The value 0x1234 at 0xD010 takes two codes, 34 at 0xD010 and 12 at 0xD011.
    const MemoryLayout* gb = &*s.Gb.Layout();
    // The FCEUX probe's RAM begins at decoded offset 0x4D.
    Check({
        {gba, "137807=0x42", 1, false, "mgba", "Byte", "# Byte\n32000A4F 0042\n"},
        {gba, "0x21A4C=999, 0x19000=-1", 2, true, "MGBA", "Two", "# Two\n82000A4C 03E7\n83000000 FFFF\n"},
        {gba, "0x21A4C=999", 2, false, "mgba", "", "# 0x02000A4C = 999\n82000A4C 03E7\n"},
        {gba, "0x21A4F=0x42,0x1000=7", 1, false, "retroarch", "Bytes",
         "cheats = 1\n\ncheat0_desc = \"Bytes\"\ncheat0_code = \"32000A4F+0042+36000000+0007\"\n"
         "cheat0_enable = \"true\"\n"},
        {gba, "0x21A4C=0x3E7,0x21A54=0xFFFFFFFF", 4, false, "retroarch", "Words",
         "cheats = 1\n\ncheat0_desc = \"Words\"\ncheat0_code = \"02000A4C:000003E7+02000A54:FFFFFFFF\"\n"
         "cheat0_enable = \"true\"\n"},
        {nes, "0x170=5", 1, false, "fceux", "Probe", "0123:05:Probe\n"},
        // Wider values one byte a line, the low byte first.
        {nes, "0x24D=999", 2, false, "fceux", "Health", "0200:e7:Health\n0201:03:Health\n"},
        {nes, "0x4D=0x12345678", 4, false, "fceux", "W", "0000:78:W\n0001:56:W\n0002:34:W\n0003:12:W\n"},
        {nes, "0x170=-2,0x84C=127", 1, true, "fceux", "",
         "0123:fe:$0123 = -2, $07FF = 127\n07ff:7f:$0123 = -2, $07FF = 127\n"},
        // The cartridge's work RAM is on the CPU's bus.
        {nes, "0x115B0=0x2A,0x135AF=7", 1, false, "fceux", "Save", "6000:2a:Save\n7fff:07:Save\n"},
        // Game Boy GameShark codes, a byte each, the low byte first; the
        // last byte of high RAM and bank 1 at 0xD000 are in reach.
        {gb, "0x4523=-2,0x3FE=9", 1, true, "mgba", "", "# 0xC123 = -2, 0xFFFE = 9\n01FE23C1\n0109FEFF\n"},
        {gb, "0x5410=0x1234", 2, false, "retroarch", "Bank 1",
         "cheats = 1\n\ncheat0_desc = \"Bank 1\"\ncheat0_code = \"013410D0+011211D0\"\ncheat0_enable = \"true\"\n"},
    });
}

TEST(CheatMaker, FloatCheatNamedByItsValue)
{
    const States s;
    const MemoryLayout* gba = &*s.Gba.Layout();
    const MemoryLayout* gb = &*s.Gb.Layout();
    const MemoryLayout* nes = &*s.Nes.Layout();
    // 1.5 and -0.1 as binary32 are 0x3FC00000 and 0xBDCCCCCD: the codes keep
    // the bits, the names show the values.
    const std::vector<std::string> shown = {"1.5", "-0.1"};
    // The edits still give the raw bits in hex; the Float kind goes with the shown texts.
    const ValueType single{4, false, false, ValueType::Kind::Float};
    // Passes an empty name, so that Make has to build one from the shown texts, which pair with
    // the edits by position: a single edit uses only "1.5". Only the text is returned, so an
    // unexpected refusal fails the comparison as well.
    const auto make = [&](const MemoryLayout* layout, const std::string& edits, const std::string& format) {
        return CheatMaker::Make(layout, edits, single, format, "", shown).Text;
    };
    EXPECT_EQ(make(gba, "0x21A4C=0x3FC00000,0x21A50=0xBDCCCCCD", "mgba"),
              "# 0x02000A4C = 1.5, 0x02000A50 = -0.1\n02000A4C:3FC00000\n02000A50:BDCCCCCD\n");
    EXPECT_EQ(make(gba, "0x21A4C=0x3FC00000", "retroarch"),
              "cheats = 1\n\ncheat0_desc = \"0x02000A4C = 1.5\"\ncheat0_code = \"02000A4C:3FC00000\"\n"
              "cheat0_enable = \"true\"\n");
    // The bits 3FC00000 are stored low byte first as 00, 00, C0, 3F, one code each for 0xC120 to
    // 0xC123, while the name mentions the value once, at its first address.
    EXPECT_EQ(make(gb, "0x4520=0x3FC00000", "mgba"), "# 0xC120 = 1.5\n010020C1\n010021C1\n01C022C1\n013F23C1\n");
    EXPECT_EQ(make(nes, "0x4D=0x3FC00000", "fceux"),
              "0000:00:$0000 = 1.5\n0001:00:$0000 = 1.5\n0002:c0:$0000 = 1.5\n0003:3f:$0000 = 1.5\n");
    // A name given is kept as it is.
    EXPECT_EQ(CheatMaker::Make(gba, "0x21A4C=0x3FC00000", single, "mgba", "Speed", shown).Text,
              "# Speed\n02000A4C:3FC00000\n");
}

// Asks WhyNoCheat about one offset and width, then makes a cheat for the same place, so that the
// two cannot drift apart in what they allow or in how they word a refusal.
TEST(CheatMaker, WhyARowCannotBeACheat)
{
    const States s;
    const MemoryLayout* gba = &*s.Gba.Layout();
    const MemoryLayout* gb = &*s.Gb.Layout();
    const MemoryLayout* nes = &*s.Nes.Layout();
    struct Case {
        const MemoryLayout* layout;
        std::uint64_t offset;
        int width;
        std::string reason; // empty: a cheat can be made
    };
    // The common end of the refusals for VRAM, OAM, I/O and IE; each row puts its own address in
    // front.
    const std::string noRam = " is in no RAM a GameShark code reaches: a Game Boy cheat writes work RAM (0xC000 to "
                              "0xDFFF) and high RAM (0xFF80 to 0xFFFE)";
    // The rows probe edges. 0x3FE is 0xFFFE, the last byte of high RAM: one byte fits, two run
    // past the end. 0x7420 is 0x3020 past 0x4400, three banks of 0x1000 and 0x20 more, hence
    // 0xD020 in bank 3.
    for (const Case& c : std::vector<Case>{
             {gba, 0x21A4C, 2, ""},
             {gb, 0x4523, 2, ""},
             {gb, 0x53FF, 1, ""},
             {gb, 0x3FE, 1, ""},
             {nes, 0x170, 1, ""},
             {nullptr, 0x10, 1,
              "no memory layout is known for this state, so its offsets have no console address to write a cheat "
              "for; cheat files are made for mGBA GBA states (mgba, retroarch), mGBA Game Boy states (mgba, "
              "retroarch), FCEUX states (fceux), Nestopia states (fceux) and Mednafen GBA states "
              "(mgba, retroarch)"},
             {gba, 0x28, 1, "0x28 is in no region of the mGBA GBA state, so it has no console address"},
             {gba, 0x21A4C, 8, "a cheat writes 1, 2 or 4 bytes, not 8"},
             {gb, 0x400, 2, "the address 0x8000" + noRam},   // VRAM
             {gb, 0x260, 1, "the address 0xFE00" + noRam},   // OAM
             {gb, 0x370, 1, "the address 0xFF70" + noRam},   // I/O
             {gb, 0x3FF, 1, "the address 0xFFFF" + noRam},   // IE
             {gb, 0x7420, 2,
              "the address 0xD020 of work RAM bank 3 is out of a GameShark code's reach: it writes the bank mapped "
              "at 0xD000 as it applies, bank 1 unless the game maps another"},
             {gb, 0x3FE, 2, "a value of 2 bytes at 0x3FE runs past the end of HRAM"},
         }) {
        SCOPED_TRACE(MemoryLayout::OffsetText(c.offset) + " width " + std::to_string(c.width));
        const std::optional<std::string> why = CheatMaker::WhyNoCheat(c.layout, c.offset, c.width);
        // No value means a cheat can be made, which the rows write as an empty reason.
        EXPECT_EQ(why.value_or(""), c.reason);
        // The rule is the one a cheat file is made by.
        if (c.layout != nullptr) {
            // The format has to fit the console, or Make would refuse the format and hide the
            // reason under test.
            const std::string format = c.layout == nes ? "fceux" : "mgba";
            // Zero fits every width, so the value cannot be what is refused. The offset goes in as
            // decimal text, which Make reads as well as hex.
            const CheatOutcome made = CheatMaker::Make(c.layout, std::to_string(c.offset) + "=0", ValueType{c.width},
                                                       format, "Row");
            EXPECT_EQ(made.Error, c.reason);
        }
    }
}

// Goes through the refusals of Make by way of Check: format, layout, value range, width, region,
// edit syntax and name.
TEST(CheatMaker, RefusalsGiveTheReason)
{
    const States s;
    const MemoryLayout* gba = &*s.Gba.Layout();
    const MemoryLayout* gb = &*s.Gb.Layout();
    const MemoryLayout* nes = &*s.Nes.Layout();
    // Builds a refused row. The reason comes before the name here, unlike in Case, so that the
    // name and the sign can default; the initializer puts them back in the order of Case's fields.
    const auto refused = [](const MemoryLayout* layout, std::string edits, int width, std::string format,
                            std::string reason, std::string name = "Cheat", bool isSigned = false) {
        return Case{layout, std::move(edits), width, isSigned, std::move(format), std::move(name), std::move(reason),
                    true};
    };
    // Many rows sit just past a limit. The state is 0x61000 bytes long, so 0x60FFF is the last
    // byte of EWRAM and cannot hold two; four bytes at 0x20FFE would cross 0x21000, where IWRAM
    // ends. One bad edit refuses the whole list, as with 0x2400 after the valid 0x4400, and a
    // trailing comma counts as an empty edit.
    Check({
        refused(gba, "0x21A4C=1", 2, "gameshark",
                "there is no cheat format \"gameshark\"; the formats are mgba, retroarch and fceux"),
        refused(nullptr, "0x21A4C=1", 2, "mgba",
                "no memory layout is known for this state, so its offsets have no console address to write a "
                "cheat for; cheat files are made for mGBA GBA states (mgba, retroarch), mGBA Game Boy states (mgba, "
                "retroarch), FCEUX states (fceux), Nestopia states (fceux) and Mednafen GBA states "
                "(mgba, retroarch)"),
        refused(gba, "0x21A4C=1", 2, "fceux",
                "the fceux format does not fit a Game Boy Advance state; formats that fit: mgba and retroarch"),
        refused(nes, "0x170=1", 1, "retroarch",
                "the retroarch format does not fit a NES state; formats that fit: fceux"),
        refused(gb, "0x4523=1", 1, "fceux",
                "the fceux format does not fit a Game Boy state: fceux writes NES codes; formats that fit: mgba and "
                "retroarch"),
        refused(gb, "0x4400=1,0x2400=1", 1, "retroarch",
                "the address 0x8000 is in no RAM a GameShark code reaches: a Game Boy cheat writes work RAM (0xC000 "
                "to 0xDFFF) and high RAM (0xFF80 to 0xFFFE)"),
        refused(gba, "0x21A4C=256", 1, "mgba",
                "the value 256 at offset 0x21A4C does not fit an unsigned 1-byte value (0 to 255)"),
        refused(gba, "0x21A4C=-1", 1, "mgba",
                "the value -1 at offset 0x21A4C does not fit an unsigned 1-byte value (0 to 255)"),
        refused(gba, "0x21A4C=-129", 1, "mgba",
                "the value -129 at offset 0x21A4C does not fit a signed 1-byte value (-128 to 127)", "Cheat", true),
        refused(gba, "0x21A4C=128", 1, "mgba",
                "the value 128 at offset 0x21A4C does not fit a signed 1-byte value (-128 to 127)", "Cheat", true),
        refused(nes, "0x170=65536", 2, "fceux",
                "the value 65536 at offset 0x170 does not fit an unsigned 2-byte value (0 to 65535)"),
        refused(gba, "0x21A4C=1", 3, "mgba", "a cheat writes 1, 2 or 4 bytes, not 3"),
        refused(gba, "0x28=1", 1, "mgba", "0x28 is in no region of the mGBA GBA state, so it has no console address"),
        refused(gba, "0x61000=1", 1, "mgba", "0x61000 lies past the end of the state (397,312 bytes)"),
        refused(gba, "0x60FFF=1", 2, "mgba", "a value of 2 bytes at 0x60FFF runs past the end of EWRAM"),
        refused(gba, "0x20FFE=1", 4, "retroarch", "a value of 4 bytes at 0x20FFE runs past the end of IWRAM"),
        refused(nes, "0x84C=1", 2, "fceux", "a value of 2 bytes at 0x84C runs past the end of RAM"),
        refused(nes, "0x84D=1", 1, "fceux", "0x84D is in no region of the FCEUX state, so it has no console address"),
        // The picture processor's memory and OAM are no CPU addresses.
        refused(nes, "0x8A5=1", 1, "fceux",
                "0x8A5 is in the nametables (PPU $2000), which the CPU cannot reach: a cheat writes only CPU "
                "addresses"),
        refused(nes, "0x170=1,0x10CC=1", 1, "fceux",
                "0x10CC is in the palette (PPU $3F1F), which the CPU cannot reach: a cheat writes only CPU addresses"),
        refused(nes, "0x11D4=1", 1, "fceux",
                "0x11D4 is in the OAM (OAM $FF), which the CPU cannot reach: a cheat writes only CPU addresses"),
        refused(gba, "0x21A4C", 2, "mgba", "\"0x21A4C\" is no OFFSET=VALUE"),
        refused(gba, "0x21A4C=1,", 2, "mgba", "\"\" is no OFFSET=VALUE"),
        refused(gba, "zz=1", 2, "mgba", "\"zz\" is no offset (decimal, or hex with 0x)"),
        refused(gba, "-5=1", 2, "mgba", "\"-5\" is no offset (decimal, or hex with 0x)"),
        refused(gba, "0x21A4C=12abc", 2, "mgba", "\"12abc\" is no value (decimal, or hex with 0x)"),
        refused(gba, "0x21A4C=1", 2, "mgba", "a cheat's name cannot hold a line break", "Two\nlines"),
        refused(gba, "0x21A4C=1", 2, "retroarch",
                "the retroarch format cannot hold a double quote in a cheat's name", "The \"best\""),
    });
}
