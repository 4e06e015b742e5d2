// marvek-scan from an offset to the game: --where lines and exits, --region
// limits and refusals, states of one layout in different containers, --patch
// and --cheat with their refusals; every file but the one written keeps its
// checksum, and a patched copy decodes to the state with the values written.

#include "folder_checksums.h"
#include "layout/laid_out_state.h"
#include "scan_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string Hunt = std::string(MARVEK_REAL_STATES) + "/hunt";
const std::string Emulator = MARVEK_EMULATOR_STATES;

// Lines marvek-scan prints on standard error: a message, and a usage error
// with the line that points to --help after it.
std::string Said(const std::string& text) { return "marvek-scan: " + text + "\n"; }
std::string Usage(const std::string& text) { return Said(text) + "Try 'marvek-scan --help'.\n"; }

const std::string Png = "PNG gbAs chunk (zlib), 397,312 bytes decoded";
const std::string Rzip = "RetroArch RZIP v1 (zlib chunks) → RASTATE MEM block, 528,448 bytes decoded";
const std::string Report = "\"# Offset File1 File2\"\r\n";
const std::string Fcsx = "File 1: FCEUX state (stored), 79,280 bytes decoded; File 2: FCEUX state (stored), 79,280 bytes decoded";

// The folder every case starts from: states of the hunt and of the probes,
// a file with no layout, and files that OUT must not replace unasked.
void Fill(const TempDir& dir)
{
    for (const char* name : {"hunt-1.png", "hunt-2.png", "hunt-4.png", "hunt-4.rzip.state"}) {
        dir.write(name, TempDir::read(Hunt + "/" + name));
    }
    for (const char* name : {"probe-gb.raw", "probe-nes.fcs"}) {
        dir.write(name, TempDir::read(Emulator + "/" + name));
    }
    // Two NES states with the 16-bit value 1000, then 1001, at $0300 (decoded
    // offset 0x34D, odd: the RAM begins at 0x4D; file offset 0x35D).
    std::string nes = TempDir::read(Emulator + "/probe-nes-raw.fcs");
    for (const unsigned char low : {0xE8, 0xE9}) {
        nes[0x35D] = static_cast<char>(low);
        nes[0x35E] = 0x03;
        dir.write(low == 0xE8 ? "nes-1.fcs" : "nes-2.fcs", nes);
    }
    dir.write("plain.bin", Bytes(5000, 0x5A));
    dir.write("taken.png", "a file of the user's\n");
}

// "@name" in a text stands for the file of the folder.
std::string Placed(const TempDir& dir, std::string text)
{
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        std::size_t end = text.find_first_of("\" ", at);
        end = end == std::string::npos ? text.size() : end;
        text.replace(at, end - at, dir.file(text.substr(at + 1, end - at - 1)));
    }
    return text;
}

// Runs `args` in `dir`: its exit status, standard output and error.
int RunIn(const TempDir& dir, const std::vector<std::string>& args, std::string& output, std::string& errors)
{
    std::vector<std::string> placed;
    for (const std::string& arg : args) {
        placed.push_back(Placed(dir, arg));
    }
    return ScanProcess::run(placed, &output, &errors);
}

// The decoded content of a state.
std::string Decoded(const std::string& path)
{
    marvek::LaidOutState state;
    EXPECT_TRUE(state.Open(path)) << path << ": " << state.Error();
    std::string bytes(state.Size(), '\0');
    EXPECT_EQ(state.Content().ReadAt(0, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()),
              static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

} // namespace

TEST(MarvekScanLoop, LinesExitsRefusalsAndUntouchedFiles)
{
    struct Case {
        std::vector<std::string> args; // "@name" stands for the file of the folder
        int status;
        std::string errors;            // standard error, whole
        std::string output;            // standard output
        std::string made;              // the one file written, or empty
    };
    const std::string noLayout = "no memory layout is known for this state, so its offsets have no console address "
                                 "(layouts are known for mGBA GBA states, mGBA Game Boy states and FCEUX states)";
    const std::string regions = "its regions are I/O, palette, OAM, VRAM, IWRAM, EWRAM";
    const std::vector<Case> cases = {
        // --where: a line an offset, in every console.
        {{"--where", "0x21A4C,0x28,0x800,0x19000", "@hunt-1.png"}, 0, "",
         "0x21A4C EWRAM 0x02000A4C\n0x28 in no region\n0x800 palette 0x05000000\n0x19000 IWRAM 0x03000000\n", ""},
        {{"--where", "137804", "@hunt-4.rzip.state"}, 0, "", "0x21A4C EWRAM 0x02000A4C\n", ""},
        {{"--where", "0x5410,0x7420", "@probe-gb.raw"}, 0, "", "0x5410 WRAM bank 1 0xD010\n0x7420 WRAM bank 3 0xD020\n",
         ""},
        {{"--where", "0x170", "@probe-nes.fcs"}, 0, "", "0x170 RAM $0123\n", ""},
        {{"--where", "0x10", "@plain.bin"}, 1, Said("the state \"@plain.bin\": " + noLayout), "", ""},
        {{"--where", "0x28,0x61000", "@hunt-1.png"}, 2,
         Said("the state \"@hunt-1.png\": 0x61000 lies past the end of the state (397,312 bytes)"), "", ""},
        {{"--where", "0x28,zz", "@hunt-1.png"}, 2, Said("--where: \"zz\" is not an offset (decimal, or hex with 0x)"),
         "", ""},
        {{"--where", "-5", "@hunt-1.png"}, 2, Said("--where: \"-5\" is not an offset (decimal, or hex with 0x)"), "",
         ""},
        {{"--where", "0x28", "@none.png"}, 2, Said("the state \"@none.png\" cannot be read: No such file or directory"),
         "", ""},
        {{"--where", "0x28", "@hunt-1.png", "@hunt-2.png"}, 2,
         Usage("--where takes one STATE: --where OFFSET[,OFFSET...] STATE"), "", ""},
        {{"--where", "0x28", "--align", "2", "@hunt-1.png"}, 2, Usage("--align goes only with a method"), "", ""},
        {{"--where", "0x28", "--difference", "@hunt-1.png"}, 2, Usage("--where does not go with --difference"), "",
         ""},
        {{"--where", "0x28", "--patch", "1=1", "@hunt-1.png"}, 2,
         Usage("give one of --where, --patch and --cheat, not --where and --patch"), "", ""},

        // --region: the health alone in work RAM, over states of one layout
        // in any container; refusals name the file or the regions.
        {{"--width", "2", "--align", "2", "--region", "IWRAM,ewram", "--values", "100,99", "@hunt-1.png",
          "@hunt-2.png", "-"},
         0, Said("File 1: " + Png + "; File 2: " + Png) + Said("1 match written to standard output"),
         Report + "1,137804,100,99\r\n", ""},
        {{"--width", "2", "--align", "2", "--region", "EWRAM", "--values", "98,98", "@hunt-4.rzip.state",
          "@hunt-4.png", "-"},
         0,
         Said("note: both hold an mGBA GBA state: compared over its 397,312 bytes; what follows it (save data: "
              "131,136 bytes in the first, none in the second) is left out") +
             Said("File 1: " + Rzip + "; File 2: " + Png) + Said("1 match written to standard output"),
         Report + "1,137804,98,98\r\n", ""},
        {{"--region", "EWRAM,WRAM", "--decreased", "@hunt-1.png", "@hunt-2.png", "-"}, 2,
         Said("--region: the mGBA GBA state has no region \"WRAM\"; " + regions), "", ""},
        {{"--region", "EWRAM", "--decreased", "@hunt-1.png", "@probe-gb.raw", "-"}, 2,
         Said("--region: File 2 \"@probe-gb.raw\" does not have the memory layout of File 1 (mGBA GBA state)"), "",
         ""},
        {{"--region", "EWRAM", "--decreased", "@hunt-1.png", "@plain.bin", "-"}, 2,
         Said("--region: File 2 \"@plain.bin\" does not have the memory layout of File 1 (mGBA GBA state)"), "", ""},
        {{"--region", "EWRAM", "--decreased", "@plain.bin", "@hunt-1.png", "-"}, 2,
         Said("--region: File 1 \"@plain.bin\": " + noLayout), "", ""},
        {{"--region", "EWRAM", "--raw", "--decreased", "@hunt-1.png", "@hunt-2.png", "-"}, 2,
         Said("--region names regions of decoded states; it does not go with --raw"), "", ""},

        // --align counts from the bus address in a layout's regions: the
        // value at $0300 is aligned at its odd offset; without the layout
        // (--raw) the alignment counts from the file's start, as it did.
        {{"--width", "2", "--align", "2", "--region", "RAM", "--values", "1000,1001", "@nes-1.fcs", "@nes-2.fcs", "-"},
         0, Said(Fcsx) + Said("1 match written to standard output"), Report + "1,845,1000,1001\r\n", ""},
        {{"--width", "2", "--align", "4", "--values", "1000,1001", "@nes-1.fcs", "@nes-2.fcs", "-"}, 0,
         Said(Fcsx) + Said("1 match written to standard output"), Report + "1,845,1000,1001\r\n", ""},
        {{"--width", "2", "--align", "2", "--raw", "--values", "1000,1001", "@nes-1.fcs", "@nes-2.fcs", "-"}, 1,
         Said("No match: nothing was written to standard output"), "", ""},
        {{"--width", "2", "--raw", "--values", "1000,1001", "@nes-1.fcs", "@nes-2.fcs", "-"}, 0,
         Said("1 match written to standard output"), Report + "1,861,1000,1001\r\n", ""},

        // --patch: a new file, or one replaced with --force; never STATE,
        // never a value that does not fit.
        {{"--patch", "0x21A4C=999", "--width", "2", "@hunt-1.png", "@patched.png"}, 0,
         Said("\"@patched.png\" written: a copy of \"@hunt-1.png\" with 1 value patched, packed as PNG gbAs chunk "
              "(zlib)"),
         "", "patched.png"},
        {{"--patch", "0x21A4C=-2,0x21A4E=0x7FFF", "--width", "2", "--signed", "@hunt-4.rzip.state", "@patched.state"},
         0,
         Said("\"@patched.state\" written: a copy of \"@hunt-4.rzip.state\" with 2 values patched, packed as "
              "RetroArch RZIP v1 (zlib chunks) → RASTATE MEM block"),
         "", "patched.state"},
        {{"--patch", "0x21A4C=999", "--width", "2", "@hunt-1.png", "@taken.png"}, 2,
         Said("the output file \"@taken.png\" exists; nothing was written (--force replaces it)"), "", ""},
        {{"--patch", "0x21A4C=999", "--width", "2", "--force", "@hunt-1.png", "@taken.png"}, 0,
         Said("\"@taken.png\" written: a copy of \"@hunt-1.png\" with 1 value patched, packed as PNG gbAs chunk "
              "(zlib)"),
         "", "taken.png"},
        {{"--patch", "0x21A4C=999", "--width", "2", "--force", "@hunt-1.png", "@hunt-1.png"}, 2,
         Said("the output file \"@hunt-1.png\" is STATE itself; choose another output file"), "", ""},
        {{"--patch", "0x21A4C=70000", "--width", "2", "@hunt-1.png", "@patched.png"}, 2,
         Said("--patch: the value 70000 at offset 0x21A4C does not fit an unsigned 2-byte value (0 to 65535)"), "", ""},
        {{"--patch", "0x21A4C=-1", "@hunt-1.png", "@patched.png"}, 2,
         Said("--patch: the value -1 at offset 0x21A4C does not fit an unsigned 1-byte value (0 to 255)"), "", ""},
        {{"--patch", "0x21A4C=12abc", "@hunt-1.png", "@patched.png"}, 2,
         Said("--patch: the value \"12abc\" at offset 0x21A4C is not a number (decimal, or hex with 0x)"), "", ""},
        {{"--patch", "0x21A4C=1e40", "--float", "@hunt-1.png", "@patched.png"}, 2,
         Said("--patch: the value \"1e40\" at offset 0x21A4C does not fit a 4-byte float: its largest value is "
              "3.4028235e+38"),
         "", ""},
        {{"--patch", "0x21A4C=12a4", "--bcd", "--width", "2", "@hunt-1.png", "@patched.png"}, 2,
         Said("--patch: the value \"12a4\" at offset 0x21A4C is not BCD: BCD holds decimal digits only"), "", ""},
        {{"--patch", "0x61000=1", "@hunt-1.png", "@patched.png"}, 2,
         Said("cannot patch \"@hunt-1.png\": the 1-byte value at offset 0x61000 lies past the end of the decoded "
              "state (397,312 bytes)"),
         "", ""},
        {{"--patch", "0x21A4C=1", "@hunt-1.png", "-"}, 2,
         Said("--patch writes a file that is read back before it takes its name; OUT cannot be standard output (-)"),
         "", ""},
        {{"--patch", "0x21A4C=1", "@hunt-1.png"}, 2, Usage("--patch takes STATE and OUT, the file to write"), "", ""},
        {{"--patch", "1=1", "--format", "mgba", "@hunt-1.png", "@patched.png"}, 2,
         Usage("--format goes only with --cheat"), "", ""},

        // --cheat: the codes at the layout's addresses, for the formats
        // that fit the console.
        {{"--cheat", "0x21A4C=999", "--width", "2", "--format", "mgba", "--name", "Health", "@hunt-1.png", "-"}, 0, "",
         "# Health\n82000A4C 03E7\n", ""},
        {{"--cheat", "0x21A4C=999", "--width", "2", "--format", "retroarch", "@hunt-4.rzip.state", "@health.cht"}, 0,
         Said("\"@health.cht\" written: the retroarch cheat file for \"@hunt-4.rzip.state\""), "", "health.cht"},
        {{"--cheat", "0x170=99", "--format", "fceux", "--name", "Lives", "@probe-nes.fcs", "-"}, 0, "",
         "0123:63:Lives\n", ""},
        {{"--cheat", "0x21A4C=999", "--width", "2", "--format", "fceux", "@hunt-1.png", "-"}, 2,
         Said("no cheat for \"@hunt-1.png\": the fceux format does not fit a Game Boy Advance state; formats that "
              "fit: mgba and retroarch"),
         "", ""},
        {{"--cheat", "0x4523=1", "--format", "mgba", "@probe-gb.raw", "-"}, 2,
         Said("no cheat for \"@probe-gb.raw\": no cheat format fits a Game Boy state: mgba and retroarch write Game "
              "Boy Advance codes, fceux NES codes"),
         "", ""},
        {{"--cheat", "0x10=1", "--format", "mgba", "@plain.bin", "-"}, 2,
         Said("no cheat for \"@plain.bin\": no memory layout is known for this state, so its offsets have no console "
              "address to write a cheat for; cheat files are made for mGBA GBA states (mgba, retroarch) and FCEUX "
              "states (fceux)"),
         "", ""},
        {{"--cheat", "0x21A4C=1", "--format", "gameshark", "@hunt-1.png", "-"}, 2,
         Said("no cheat for \"@hunt-1.png\": there is no cheat format \"gameshark\"; the formats are mgba, retroarch "
              "and fceux"),
         "", ""},
        {{"--cheat", "0x21A4C=256", "--format", "mgba", "@hunt-1.png", "-"}, 2,
         Said("no cheat for \"@hunt-1.png\": the value 256 at offset 0x21A4C does not fit an unsigned 1-byte value (0 "
              "to 255)"),
         "", ""},
        {{"--cheat", "0x21A4C=1", "--format", "mgba", "@hunt-1.png", "@taken.png"}, 2,
         Said("the output file \"@taken.png\" exists; nothing was written (--force replaces it)"), "", ""},
        {{"--cheat", "0x21A4C=1", "--format", "mgba", "--force", "@hunt-1.png", "@hunt-1.png"}, 2,
         Said("the output file \"@hunt-1.png\" is STATE itself; choose another output file"), "", ""},
        {{"--cheat", "0x21A4C=1", "@hunt-1.png", "-"}, 2, Usage("--cheat needs --format mgba, retroarch or fceux"), "",
         ""},
        {{"--cheat", "0x21A4C=1", "--big-endian", "--format", "mgba", "@hunt-1.png", "-"}, 2,
         Usage("--big-endian goes only with a method and --patch"), "", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Fill(dir);
        std::string label;
        for (const std::string& a : c.args) {
            label += a + " ";
        }
        SCOPED_TRACE(label);
        const auto before = Checksums(dir.path());
        std::string output, errors;
        EXPECT_EQ(RunIn(dir, c.args, output, errors), c.status);
        EXPECT_EQ(errors, Placed(dir, c.errors));
        EXPECT_EQ(output, c.output);
        auto after = Checksums(dir.path());
        if (!c.made.empty()) {
            EXPECT_TRUE(after.count(c.made) != 0 && after[c.made] != (before.count(c.made) ? before.at(c.made) : ""))
                << c.made;
            after.erase(c.made);
        }
        auto unchanged = before;
        unchanged.erase(c.made);
        EXPECT_EQ(after, unchanged);
    }
}

TEST(MarvekScanLoop, PatchedCopiesHoldTheValuesAndNothingElseChanges)
{
    TempDir dir;
    Fill(dir);
    struct Case {
        std::string state;
        std::vector<std::string> options;
        std::size_t offset;
        std::string bytes; // what the patch writes there
    };
    int made = 0;
    for (const Case& c : std::vector<Case>{
             {"hunt-1.png", {"--patch", "0x21A4C=999", "--width", "2"}, 0x21A4C, std::string("\xE7\x03", 2)},
             {"hunt-4.rzip.state", {"--patch", "0x21A4C=0x1234", "--width", "2", "--big-endian"}, 0x21A4C, "\x12\x34"},
             // Past the layout's span: the save data RetroArch keeps after it.
             {"hunt-4.rzip.state", {"--patch", "0x61040=-1", "--signed"}, 0x61040, "\xFF"},
             {"probe-nes.fcs", {"--patch", "0x170=0x63"}, 0x170, "\x63"},
             // The other types: their bytes as the scan reads them.
             {"hunt-1.png", {"--patch", "0x21A4C=1.5", "--float"}, 0x21A4C, std::string("\0\0\xC0\x3F", 4)},
             {"hunt-1.png", {"--patch", "0x21A4C=-0.25", "--float", "--width", "8", "--big-endian"}, 0x21A4C,
              std::string("\xBF\xD0\0\0\0\0\0\0", 8)},
             {"hunt-4.rzip.state", {"--patch", "0x21A4C=1234", "--bcd", "--width", "2", "--big-endian"}, 0x21A4C,
              "\x12\x34"},
             {"hunt-1.png", {"--patch", "0x21A4C=18446744073709551615", "--width", "8"}, 0x21A4C, std::string(8, '\xFF')},
         }) {
        SCOPED_TRACE(c.state + " " + c.options[1]);
        const std::string out = dir.file("copy-" + std::to_string(++made) + "-of-" + c.state);
        std::vector<std::string> args = c.options;
        args.push_back(dir.file(c.state));
        args.push_back(out);
        std::string output, errors;
        ASSERT_EQ(ScanProcess::run(args, &output, &errors), 0) << errors;
        std::string expected = Decoded(dir.file(c.state));
        expected.replace(c.offset, c.bytes.size(), c.bytes);
        EXPECT_TRUE(Decoded(out) == expected);
        EXPECT_EQ(TempDir::read(dir.file(c.state)), TempDir::read((c.state.rfind("probe", 0) == 0 ? Emulator : Hunt) +
                                                                   "/" + c.state));
    }
}

TEST(MarvekScanLoop, AFailedWriteLeavesEveryFileAsItWas)
{
    // A disk that takes no more than `limit` bytes of a file: a patched copy
    // of a raw state (397,312 bytes; the patcher's own check of it fails
    // first) and a long cheat cannot be written whole, over a new name or
    // with --force over a file of the user's.
    struct Case {
        std::vector<std::string> args;
        long limit;
        std::string errors;
    };
    const std::string tooLarge = Said("cannot patch \"@hunt-1.raw\": a temporary file cannot be made: File too large");
    for (const Case& c : std::vector<Case>{
             {{"--patch", "0x21A4C=999", "--width", "2", "@hunt-1.raw", "@patched.raw"}, 100000, tooLarge},
             {{"--patch", "0x21A4C=999", "--width", "2", "--force", "@hunt-1.raw", "@taken.png"}, 100000, tooLarge},
             {{"--cheat", "0x21A4C=999", "--format", "retroarch", "--name", std::string(2000, 'x'), "--width", "2",
               "@hunt-1.raw", "@health.cht"},
              1000, Said("cannot write the output file \"@health.cht\": File too large; nothing was written")},
             {{"--cheat", "0x21A4C=999", "--format", "retroarch", "--name", std::string(2000, 'x'), "--width", "2",
               "--force", "@hunt-1.raw", "@taken.png"},
              1000, Said("cannot write the output file \"@taken.png\": File too large; nothing was written")},
         }) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        TempDir dir;
        Fill(dir);
        dir.write("hunt-1.raw", TempDir::read(Hunt + "/hunt-1.raw"));
        const auto before = Checksums(dir.path());
        std::vector<std::string> placed;
        for (const std::string& arg : c.args) {
            placed.push_back(Placed(dir, arg));
        }
        ScanProcess run(placed, {c.limit, true});
        EXPECT_EQ(run.wait(), 2);
        EXPECT_EQ(run.errors(), Placed(dir, c.errors));
        EXPECT_EQ(Checksums(dir.path()), before);
    }
}
