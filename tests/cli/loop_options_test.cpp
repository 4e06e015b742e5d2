// marvek-scan from an offset to the game: --where lines and exits, --region
// limits and refusals, states of one layout in different containers, --patch
// and --cheat with their refusals; every file but the one written keeps its
// checksum, and a patched copy decodes to the state with the values written.

#include "folder_checksums.h"
#include "io/posix_io.h"
#include "layout/laid_out_state.h"
#include "packed_file.h"
#include "scan_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hunt and Emulator are the folders the fixtures come from. The tests only read them: the command
// is given copies in a temporary folder, and the patch test compares its copies with these
// originals afterwards.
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

const char* const MednafenStates[] = {"md.mca", "md-2.mca", "pce.mca", "pce-beetle.state", "snes-faust.mca",
                                      "hunt.mca", "snes-module.mca", "sms.mca", "gg.mca"};

// Where the folder's copy of `name` came from.
std::string Source(const std::string& name)
{
    for (const char* mednafen : MednafenStates) {
        if (name == mednafen) {
            return Emulator + "/mednafen/" + name;
        }
    }
    return (name.rfind("probe", 0) == 0 ? Emulator : Hunt) + "/" + name;
}

// The folder every case starts from: states of the hunt and of the probes,
// a file with no layout, and files that OUT must not replace unasked.
void Fill(const TempDir& dir)
{
    for (const char* name : {"hunt-1.png", "hunt-2.png", "hunt-4.png", "hunt-4.rzip.state"}) {
        dir.write(name, TempDir::read(Hunt + "/" + name));
    }
    for (const char* name : {"probe-gb.raw", "probe-dmg.raw", "probe-nes.fcs", "probe-wram.fcs", "probe-wram-60.fcs"}) {
        dir.write(name, TempDir::read(Emulator + "/" + name));
    }
    // Mednafen's states, and RetroArch's of its PC Engine core.
    for (const char* name : MednafenStates) {
        dir.write(name, TempDir::read(Emulator + "/mednafen/" + name));
    }
    // Two NES states with the 16-bit value 1000, then 1001, at $0300 (decoded
    // offset 0x34D, odd: the RAM begins at 0x4D; file offset 0x35D).
    std::string nes = TempDir::read(Emulator + "/probe-nes-raw.fcs");
    for (const unsigned char low : {0xE8, 0xE9}) {
        nes[0x35D] = static_cast<char>(low);
        nes[0x35E] = 0x03;
        dir.write(low == 0xE8 ? "nes-1.fcs" : "nes-2.fcs", nes);
    }
    // States of RetroArch's cores, for their cheats.
    for (const char* name : {"cores/snes-sram-8k.rzip.state", "cores/nds.rzip.state", "cores/nestopia-wram.rzip.state"}) {
        dir.write(std::string(name).substr(6), TempDir::read(Emulator + "/" + name));
    }
    dir.write("plain.bin", Bytes(5000, 0x5A));
    // hunt-1.png cut inside its gbAs chunk (at 496), and with a byte of its
    // IDAT chunk's CRC (at 492) changed.
    const std::string png = TempDir::read(Hunt + "/hunt-1.png");
    dir.write("cut.png", png.substr(0, 1000));
    dir.write("crc.png", png.substr(0, 495) + static_cast<char>(png[495] ^ 1) + png.substr(496));
    dir.write("taken.png", "a file of the user's\n");
}

// "@name" in a text stands for the file of the folder.
std::string Placed(const TempDir& dir, std::string text)
{
    // Each pass replaces one name and then searches from the start again, so several names in a
    // text are all handled. This needs a folder path without '@', because a replaced path is
    // searched too.
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        // A name ends at a quote or a space, so file names in the cases can hold neither. In
        // "\"@none.png\" cannot be read" the '@' is at 1 and the closing quote at 10, which gives
        // none.png; the quotes stay around the full path.
        std::size_t end = text.find_first_of("\" ", at);
        // A bare argument such as @hunt-1.png has no quote or space after it, so its name runs to
        // the end of the text.
        end = end == std::string::npos ? text.size() : end;
        text.replace(at, end - at, dir.file(text.substr(at + 1, end - at - 1)));
    }
    return text;
}

// Runs `args` in `dir`: its exit status, standard output and error.
int RunIn(const TempDir& dir, const std::vector<std::string>& args, std::string& output, std::string& errors)
{
    // Arguments without '@', such as options and 0x21A4C=999, pass through unchanged, so the whole
    // command line can go through Placed.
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
    // The checks here are EXPECT and not ASSERT because the ASSERT macros of GoogleTest need a
    // function that returns void. A state that does not open is recorded as a failure and the
    // function still goes on to return a string.
    EXPECT_TRUE(state.Open(path)) << path << ": " << state.Error();
    std::string bytes(state.Size(), '\0');
    // The buffer has the full decoded size, and the count returned must equal it, so a short read
    // is a failure and does not pass as content that ends in zero bytes.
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
                                 "(layouts are known for mGBA GBA states, mGBA Game Boy states, FCEUX states, bsnes-mercury "
                                 "states, Nestopia states, DeSmuME states, Mednafen Mega Drive states, Mednafen PC Engine "
                                 "states, Beetle PCE Fast states, Mednafen SNES states, Mednafen GBA states, Mednafen "
                                 "Master System states and Mednafen Game Gear states)";
    const std::string regions = "its regions are I/O, palette, OAM, VRAM, IWRAM, EWRAM";
    const std::string fceuxOwn = "part of the state's own structure (its section and chunk headers, and the chunks "
                                 "of the CPU's registers and the other hardware)";
    const std::string cutPng = "the PNG is cut short: the file ends inside its gbAs chunk at offset 496";
    const std::vector<Case> cases = {
        // --where: a line an offset, in every console.
        {{"--where", "0x21A4C,0x28,0x800,0x19000", "@hunt-1.png"}, 0, "",
         "0x21A4C EWRAM 0x02000A4C\n0x28 in no region\n0x800 palette 0x05000000\n0x19000 IWRAM 0x03000000\n", ""},
        {{"--where", "137804", "@hunt-4.rzip.state"}, 0, "", "0x21A4C EWRAM 0x02000A4C\n", ""},
        {{"--where", "0x5410,0x7420", "@probe-gb.raw"}, 0, "", "0x5410 WRAM bank 1 0xD010\n0x7420 WRAM bank 3 0xD020\n",
         ""},
        {{"--where", "0x170", "@probe-nes.fcs"}, 0, "", "0x170 RAM $0123\n", ""},
        // An original Game Boy has no WRAM bank 2; a NES cartridge's work RAM,
        // the PPU's memory and OAM.
        {{"--where", "0x5410,0x6400", "@probe-dmg.raw"}, 0, "", "0x5410 WRAM 0xD010\n0x6400 in no region\n", ""},
        {{"--where", "0x117B0,0x8A5,0x10CC,0x11D4", "@probe-wram.fcs"}, 0, "",
         "0x117B0 WRAM $6200\n0x8A5 nametables PPU $2000\n0x10CC palette PPU $3F1F\n0x11D4 OAM $FF\n", ""},
        // Mednafen's states of every system its table knows, found by their
        // entries; the snes module's one blob has no names to find.
        {{"--where", "0xF4,0x1F7,0x100F4", "@md.mca"}, 0,
         Said("note: \"@md.mca\" is a Mednafen Mega Drive state: its values are stored high byte first"),
         "0xF4 in no region\n0x1F7 RAM $FF0102\n0x100F4 RAM $FFFFFF\n", ""},
        {{"--where", "0x1CB", "@pce.mca"}, 0, "", "0x1CB RAM $1F0102\n", ""},
        {{"--where", "0x152", "@pce-beetle.state"}, 0, "", "0x152 RAM $1F0102\n", ""},
        {{"--where", "0x1FB", "@snes-faust.mca"}, 0, "", "0x1FB WRAM $7E0102\n", ""},
        {{"--where", "0x96B8", "@hunt.mca"}, 0, "", "0x96B8 EWRAM 0x02000A4C\n", ""},
        {{"--where", "0x1C3", "@sms.mca"}, 0, "", "0x1C3 RAM $C102\n", ""},
        {{"--where", "0x1B3", "@gg.mca"}, 0, "", "0x1B3 RAM $C102\n", ""},
        // The same cartridge's gold in the two: offsets of their own.
        {{"--width", "2", "--align", "2", "--region", "RAM", "--increased-by", "3", "@sms.mca", "@gg.mca", "-"}, 2,
         Said("--region: File 2 \"@gg.mca\" does not have the memory layout of File 1 (Mednafen Master System state)"),
         "", ""},
        {{"--where", "0x100", "@snes-module.mca"}, 1, Said("the state \"@snes-module.mca\": " + noLayout), "", ""},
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
        // The Mega Drive's gold, high byte first, grown by 3 a frame over
        // 119 frames, alone in its work RAM.
        {{"--width", "2", "--align", "2", "--big-endian", "--region", "RAM", "--increased-by", "357", "@md.mca",
          "@md-2.mca", "-"},
         0,
         Said("File 1: gzip, 146,204 bytes decoded; File 2: gzip, 146,204 bytes decoded") +
             Said("1 match written to standard output"),
         Report + "1,503,1348,1705\r\n", ""},
        {{"--region", "EWRAM", "--increased", "@md.mca", "@md-2.mca", "-"}, 2,
         Said("--region: the Mednafen Mega Drive state has no region \"EWRAM\"; its regions are RAM"), "", ""},
        // The NES cartridge's frame count, alone in its work RAM.
        {{"--region", "WRAM", "--increased", "@probe-wram.fcs", "@probe-wram-60.fcs", "-"},
         0, Said("File 1: FCEUX state (zlib), 79,280 bytes decoded; File 2: FCEUX state (zlib), 79,280 bytes decoded") +
                Said("1 match written to standard output"),
         Report + "1,71600,27,57\r\n", ""},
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
        // Outside the layout's regions only when asked; a state without a
        // layout as it is.
        {{"--patch", "0x4A=0", "@probe-nes.fcs", "@patched.fcs"}, 2,
         Said("cannot patch \"@probe-nes.fcs\": 0x4A is in no memory region of this FCEUX state but " + fceuxOwn +
              "; the emulator may refuse a copy patched there, so nothing was written (--anywhere writes it)"),
         "", ""},
        {{"--patch", "0x4A=0", "--anywhere", "@probe-nes.fcs", "@patched.fcs"}, 0,
         Said("\"@patched.fcs\" written: a copy of \"@probe-nes.fcs\" with 1 value patched, packed as FCEUX state "
              "(zlib); 0x4A is in no memory region of this FCEUX state but " + fceuxOwn +
              ", so the emulator may refuse the copy"),
         "", "patched.fcs"},
        // A Mednafen state's own bytes: the size of the entry before the RAM.
        {{"--patch", "0xF4=1", "@md.mca", "@patched.mca"}, 2,
         Said("cannot patch \"@md.mca\": 0xF4 is in no memory region of this Mednafen Mega Drive state but part of "
              "the state's own structure (its header, the names and sizes of its sections and entries, and the "
              "entries of the CPU's registers and the other hardware); the emulator may refuse a copy patched there, "
              "so nothing was written (--anywhere writes it)"),
         "", ""},
        // The value's last byte past the end of RAM (0x4D to 0x84C).
        {{"--patch", "0x170=1,0x84C=1", "--width", "2", "@probe-nes.fcs", "@patched.fcs"}, 2,
         Said("cannot patch \"@probe-nes.fcs\": 0x84D is in no memory region of this FCEUX state but " + fceuxOwn +
              "; the emulator may refuse a copy patched there, so nothing was written (--anywhere writes it)"),
         "", ""},
        {{"--patch", "0x28=0", "@hunt-1.png", "@patched.png"}, 2,
         Said("cannot patch \"@hunt-1.png\": 0x28 is in no memory region of this mGBA GBA state but part of the "
              "state's own structure (its header, and the registers of the CPU and the other hardware); the emulator "
              "may refuse a copy patched there, so nothing was written (--anywhere writes it)"),
         "", ""},
        {{"--patch", "0x61040=1", "@hunt-4.rzip.state", "@patched.state"}, 2,
         Said("cannot patch \"@hunt-4.rzip.state\": 0x61040 is in no memory region of this mGBA GBA state but in "
              "what follows its own bytes (the game's save data and the other data the emulator keeps after them); "
              "the emulator may refuse a copy patched there, so nothing was written (--anywhere writes it)"),
         "", ""},
        {{"--patch", "0x7FE=0x1234", "--width", "4", "@hunt-1.png", "@patched.png"}, 0,
         Said("\"@patched.png\" written: a copy of \"@hunt-1.png\" with 1 value patched, packed as PNG gbAs chunk "
              "(zlib)"),
         "", "patched.png"},
        {{"--patch", "0x10=1", "@plain.bin", "@patched.bin"}, 0,
         Said("\"@patched.bin\" written: a copy of \"@plain.bin\" with 1 value patched"), "", "patched.bin"},

        // A PNG state cut short or with a damaged chunk: refused by every
        // command that decodes it; --raw reads it as it is.
        {{"--difference", "@cut.png", "@hunt-1.png", "-"}, 2,
         Said("Cannot decode File 1 \"@cut.png\": " + cutPng + "; --raw compares the files as they are"), "", ""},
        {{"--where", "0x21A4C", "@cut.png"}, 2, Said("the state \"@cut.png\" cannot be decoded: " + cutPng), "", ""},
        {{"--patch", "0x101=1", "@cut.png", "@patched.png"}, 2, Said("cannot patch \"@cut.png\": " + cutPng), "", ""},
        {{"--raw", "--difference", "@cut.png", "@cut.png", "-"}, 1,
         Said("No match: nothing was written to standard output"), "", ""},
        {{"--patch", "0x21A4C=1", "@crc.png", "@patched.png"}, 2,
         Said("cannot patch \"@crc.png\": the PNG's IDAT chunk is damaged (its CRC does not match)"), "", ""},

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
        // RetroArch's own memory cheats: the gold at $7E0102 is at 0x102 of
        // bsnes-mercury's WRAM, whatever lies before it in the state; its
        // cartridge RAM is not in the core's system RAM, nor Nestopia's work
        // RAM at $6000.
        {{"--cheat", "0x4BA5=999", "--width", "2", "--format", "retroarch-memory", "@snes-sram-8k.rzip.state", "-"},
         0, "",
         "cheats = \"1\"\n\ncheat0_desc = \"$7E0102 = 999\"\ncheat0_code = \"\"\ncheat0_enable = \"true\"\n"
         "cheat0_handler = \"1\"\ncheat0_memory_search_size = \"4\"\ncheat0_cheat_type = \"1\"\n"
         "cheat0_value = \"999\"\n"
         "cheat0_address = \"0x102\"\ncheat0_address_bit_position = \"0\"\ncheat0_big_endian = \"false\"\n"
         "cheat0_repeat_count = \"1\"\ncheat0_repeat_add_to_value = \"0\"\ncheat0_repeat_add_to_address = \"1\"\n",
         ""},
        {{"--cheat", "0x1317=1", "--format", "retroarch-memory", "@nestopia-wram.rzip.state", "-"}, 2,
         Said("no cheat for \"@nestopia-wram.rzip.state\": 0x1317 is in the WRAM ($6000), which the core does not "
              "expose as system RAM: RetroArch's memory cheats write only RAM"),
         "", ""},
        {{"--cheat", "0x10C7E4=99999", "--width", "4", "--format", "retroarch-desmume", "--name", "Gold",
          "@nds.rzip.state", "-"},
         0, "", "cheats = 1\n\ncheat0_desc = \"Gold\"\ncheat0_code = \"02100104+0001869F\"\ncheat0_enable = \"true\"\n",
         ""},
        {{"--cheat", "0x10C7E4=1", "--width", "4", "--format", "fceux", "@nds.rzip.state", "-"}, 2,
         Said("no cheat for \"@nds.rzip.state\": the fceux format does not fit a Nintendo DS state; formats that fit: "
              "retroarch-desmume"),
         "", ""},
        // RetroArch's memory cheats write a core's system RAM, which the mGBA
        // core does not expose.
        {{"--cheat", "0x21A4C=999", "--width", "2", "--format", "retroarch-memory", "@hunt-4.rzip.state", "-"}, 2,
         Said("no cheat for \"@hunt-4.rzip.state\": the retroarch-memory format does not fit a Game Boy Advance "
              "state: the mGBA core exposes no system RAM for RetroArch's memory cheats to write; formats that fit: "
              "mgba and retroarch"),
         "", ""},
        {{"--cheat", "0x117B0=9", "--format", "fceux", "--name", "Frames", "@probe-wram.fcs", "-"}, 0, "",
         "6200:09:Frames\n", ""},
        {{"--cheat", "0x10AD=1", "--format", "fceux", "@probe-wram.fcs", "@palette.cht"}, 2,
         Said("no cheat for \"@probe-wram.fcs\": 0x10AD is in the palette (PPU $3F00), which the CPU cannot reach: a "
              "cheat writes only CPU addresses"),
         "", ""},
        {{"--cheat", "0x4523=1", "--format", "fceux", "@probe-gb.raw", "-"}, 2,
         Said("no cheat for \"@probe-gb.raw\": the fceux format does not fit a Game Boy state: fceux writes NES "
              "codes; formats that fit: mgba and retroarch"),
         "", ""},
        // The Game Boy's GameShark codes, a byte each; a float named as typed.
        {{"--cheat", "0x4522=999", "--width", "2", "--format", "mgba", "@probe-gb.raw", "-"}, 0, "",
         "# 0xC122 = 999\n01E722C1\n010323C1\n", ""},
        {{"--cheat", "0x21A4C=1.5", "--float", "--format", "retroarch", "@hunt-1.png", "-"}, 0, "",
         "cheats = 1\n\ncheat0_desc = \"0x02000A4C = 1.5\"\ncheat0_code = \"02000A4C:3FC00000\"\n"
         "cheat0_enable = \"true\"\n",
         ""},
        {{"--cheat", "0x400=1", "--format", "mgba", "@probe-gb.raw", "-"}, 2,
         Said("no cheat for \"@probe-gb.raw\": the address 0x8000 is in no RAM a GameShark code reaches: a Game Boy "
              "cheat writes work RAM (0xC000 to 0xDFFF) and high RAM (0xFF80 to 0xFFFE)"),
         "", ""},
        {{"--cheat", "0x10=1", "--format", "mgba", "@plain.bin", "-"}, 2,
         Said("no cheat for \"@plain.bin\": no memory layout is known for this state, so its offsets have no console "
              "address to write a cheat for; cheat files are made for mGBA GBA states (mgba, retroarch), mGBA Game "
              "Boy states (mgba, retroarch), FCEUX states (fceux), bsnes-mercury states (retroarch-memory), "
              "Nestopia states (retroarch-memory), DeSmuME states (retroarch-desmume) and Beetle PCE Fast states "
              "(retroarch-memory)"),
         "", ""},
        {{"--cheat", "0x21A4C=1", "--format", "gameshark", "@hunt-1.png", "-"}, 2,
         Said("no cheat for \"@hunt-1.png\": there is no cheat format \"gameshark\"; the formats are mgba, retroarch, "
              "fceux, retroarch-memory and retroarch-desmume"),
         "", ""},
        {{"--cheat", "0x21A4C=256", "--format", "mgba", "@hunt-1.png", "-"}, 2,
         Said("no cheat for \"@hunt-1.png\": the value 256 at offset 0x21A4C does not fit an unsigned 1-byte value (0 "
              "to 255)"),
         "", ""},
        {{"--cheat", "0x21A4C=1", "--format", "mgba", "@hunt-1.png", "@taken.png"}, 2,
         Said("the output file \"@taken.png\" exists; nothing was written (--force replaces it)"), "", ""},
        {{"--cheat", "0x21A4C=1", "--format", "mgba", "--force", "@hunt-1.png", "@hunt-1.png"}, 2,
         Said("the output file \"@hunt-1.png\" is STATE itself; choose another output file"), "", ""},
        {{"--cheat", "0x21A4C=1", "@hunt-1.png", "-"}, 2,
         Usage("--cheat needs --format mgba, retroarch, fceux, retroarch-memory or retroarch-desmume"), "", ""},
        {{"--cheat", "0x21A4C=1", "--big-endian", "--format", "mgba", "@hunt-1.png", "-"}, 2,
         Usage("--big-endian goes only with a method and --patch"), "", ""},
        // A cheat writes in the console's own order; the two orders exclude
        // each other.
        {{"--cheat", "0x21A4C=1", "--little-endian", "--format", "mgba", "@hunt-1.png", "-"}, 2,
         Usage("--little-endian goes only with a method and --patch"), "", ""},
        {{"--where", "0x28", "--little-endian", "@hunt-1.png"}, 2,
         Usage("--little-endian goes only with a method and --patch"), "", ""},
        {{"--big-endian", "--little-endian", "-w", "2", "--difference", "@hunt-1.png", "@hunt-2.png", "-"}, 2,
         Said("--big-endian and --little-endian do not go together: choose one byte order"), "", ""},
        {{"--patch", "0x21A4C=1", "-b", "--little-endian", "@hunt-1.png", "@patched.png"}, 2,
         Said("--big-endian and --little-endian do not go together: choose one byte order"), "", ""},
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

TEST(MarvekScanLoop, ALayoutIsFoundInsideEveryWrapper)
{
    // The raw mGBA states of the hunt in each container that only packs a
    // file, and inside two at once: the layout is the one their raw bytes
    // have, for --where and for --region alike.
    using Pack = std::function<Bytes(const TempDir&, const std::string& raw)>;
    const auto tool = [](const std::string& command) -> Pack {
        return [command](const TempDir& dir, const std::string& raw) {
            const std::string packed = raw + ".packed";
            EXPECT_EQ(std::system((command + " < '" + raw + "' > '" + packed + "'").c_str()), 0) << command;
            const std::string text = TempDir::read(packed);
            (void)dir;
            return Bytes(text.begin(), text.end());
        };
    };
    const auto bytesOf = [](const std::string& raw) {
        const std::string text = TempDir::read(raw);
        return Bytes(text.begin(), text.end());
    };
    const auto zipOf = [](const std::string& file) {
        const std::string archive = file + ".zip";
        EXPECT_EQ(std::system(("zip -q -j '" + archive + "' '" + file + "'").c_str()), 0);
        const std::string text = TempDir::read(archive);
        return Bytes(text.begin(), text.end());
    };
    const std::vector<std::pair<std::string, Pack>> wrappers = {
        {"as it is", [&](const TempDir&, const std::string& raw) { return bytesOf(raw); }},
        {"gzip", tool("gzip -c -n")},
        {"zstd", tool("zstd -q -c")},
        {"xz", tool("xz -c")},
        {"bzip2", tool("bzip2 -c")},
        {"lz4", tool("lz4 -q -c")},
        {"zip", [&](const TempDir&, const std::string& raw) { return zipOf(raw); }},
        {"DUCC stored", [&](const TempDir&, const std::string& raw) { return DuccFile(0, bytesOf(raw)); }},
        {"DUCC zlib", [&](const TempDir&, const std::string& raw) { return DuccFile(1, bytesOf(raw)); }},
        {"DUCC zstd", [&](const TempDir&, const std::string& raw) { return DuccFile(2, bytesOf(raw)); }},
        {"RZIP v1", [&](const TempDir&, const std::string& raw) { return RzipFile(1, 131072, bytesOf(raw)); }},
        {"RZIP v2", [&](const TempDir&, const std::string& raw) { return RzipFile(2, 131072, bytesOf(raw)); }},
        {"gzip in zip",
         [&](const TempDir& dir, const std::string& raw) {
             return zipOf(dir.write("state.gz", tool("gzip -c -n")(dir, raw)));
         }},
    };
    for (const auto& [name, pack] : wrappers) {
        SCOPED_TRACE(name);
        TempDir dir;
        for (const char* state : {"hunt-1", "hunt-2"}) {
            const std::string raw = dir.write(std::string(state) + ".raw", TempDir::read(Hunt + "/" + state + ".raw"));
            dir.write(std::string(state) + ".state", pack(dir, raw));
        }
        std::string output, errors;
        EXPECT_EQ(RunIn(dir, {"--where", "0x21A4C,0x19000", "@hunt-1.state"}, output, errors), 0) << errors;
        EXPECT_EQ(output, "0x21A4C EWRAM 0x02000A4C\n0x19000 IWRAM 0x03000000\n");
        output.clear();
        errors.clear();
        EXPECT_EQ(RunIn(dir,
                        {"--width", "2", "--align", "2", "--region", "EWRAM", "--values", "100,99", "@hunt-1.state",
                         "@hunt-2.state", "-"},
                        output, errors),
                  0)
            << errors;
        EXPECT_EQ(output, Report + "1,137804,100,99\r\n");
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
             {"hunt-4.rzip.state", {"--patch", "0x61040=-1", "--signed", "--anywhere"}, 0x61040, "\xFF"},
             // The size field of FCEUX's RAM chunk, asked for.
             {"probe-nes.fcs", {"--patch", "0x4A=0x09", "--anywhere"}, 0x4A, "\x09"},
             {"probe-nes.fcs", {"--patch", "0x170=0x63"}, 0x170, "\x63"},
             {"probe-wram.fcs", {"--patch", "0x117B0=200"}, 0x117B0, "\xC8"},
             // Mednafen's states in gzip, and the Beetle core's in RZIP around
             // RASTATE: the gold of each.
             {"md.mca", {"--patch", "0x1F7=5000", "--width", "2", "--big-endian"}, 0x1F7, "\x13\x88"},
             {"pce.mca", {"--patch", "0x1CB=5000", "--width", "2"}, 0x1CB, "\x88\x13"},
             {"pce-beetle.state", {"--patch", "0x152=5000", "--width", "2"}, 0x152, "\x88\x13"},
             {"snes-faust.mca", {"--patch", "0x1FB=5000", "--width", "2"}, 0x1FB, "\x88\x13"},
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
        EXPECT_EQ(TempDir::read(dir.file(c.state)), TempDir::read(Source(c.state)));
    }
}

TEST(MarvekScanLoop, APatchBeyondTheMemoryBudgetGoesToDiskAndIsWhole)
{
    // With a budget of 4 KiB every layer of the copy lies on disk: the copy
    // is the state with the value written, in every container; where the disk
    // cannot hold them the patch fails in one line and writes nothing.
    TempDir dir;
    const std::string raw = dir.write("hunt-1.raw", TempDir::read(Hunt + "/hunt-1.raw"));
    ASSERT_EQ(std::system(("gzip -c -n '" + raw + "' > '" + dir.file("hunt-1.gz") + "'").c_str()), 0);
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && zip -q hunt-1.zip hunt-1.raw").c_str()), 0);
    dir.write("hunt-1.png", TempDir::read(Hunt + "/hunt-1.png"));
    dir.write("hunt-4.rzip.state", TempDir::read(Hunt + "/hunt-4.rzip.state"));
    ::setenv("MARVEK_MEMORY_BUDGET", "4096", 1);
    for (const std::string state : {"hunt-1.raw", "hunt-1.gz", "hunt-1.zip", "hunt-1.png", "hunt-4.rzip.state"}) {
        SCOPED_TRACE(state);
        std::string output, errors;
        EXPECT_EQ(RunIn(dir, {"--patch", "0x21A4C=999", "--width", "2", "@" + state, "@out-" + state}, output, errors),
                  0)
            << errors;
        std::string expected = Decoded(dir.file(state));
        expected.replace(0x21A4C, 2, "\xE7\x03");
        EXPECT_TRUE(Decoded(dir.file("out-" + state)) == expected);
    }
    // A disk that takes no more than 100,000 bytes of a file.
    const auto before = Checksums(dir.path());
    ScanProcess run({"--patch", "0x21A4C=999", "--width", "2", dir.file("hunt-1.raw"), dir.file("again.raw")},
                    {100000, true});
    const int status = run.wait();
    ::unsetenv("MARVEK_MEMORY_BUDGET");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(run.errors(), Placed(dir, Said("cannot patch \"@hunt-1.raw\": beyond the memory budget of 4 KiB "
                                             "the bytes go to a temporary file in " +
                                             marvek::TemporaryFolder() + ", and the disk cannot hold it: File too "
                                             "large")));
    EXPECT_EQ(Checksums(dir.path()), before);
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
    // The message names STATE and not OUT, so the same text serves for the new name and for the
    // file under --force.
    const std::string tooLarge = Said("cannot patch \"@hunt-1.raw\": a temporary file cannot be made: File too large");
    // Each limit lies below what has to be written: 100,000 bytes against a raw state of 397,312,
    // and 1000 bytes against a cheat whose name alone has 2000 characters.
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
        // Fill does not bring the raw state, so it is added here, before the checksums are taken;
        // otherwise it would count as a file the run had made.
        dir.write("hunt-1.raw", TempDir::read(Hunt + "/hunt-1.raw"));
        const auto before = Checksums(dir.path());
        std::vector<std::string> placed;
        for (const std::string& arg : c.args) {
            placed.push_back(Placed(dir, arg));
        }
        // Started directly because RunIn passes no limits. The true makes the run ignore SIGXFSZ,
        // so a write past the limit fails with "File too large" and the command can report it;
        // with the signal in force the run would be ended before it printed the message.
        ScanProcess run(placed, {c.limit, true});
        EXPECT_EQ(run.wait(), 2);
        EXPECT_EQ(run.errors(), Placed(dir, c.errors));
        // Nothing is taken out of the maps here: no partial OUT and no temporary file may remain,
        // and taken.png must keep its content even though --force allowed replacing it.
        EXPECT_EQ(Checksums(dir.path()), before);
    }
}

TEST(MarvekScanLoop, AStateChangedWhileItIsPatchedIsNotCopied)
{
    // The state gets a byte more while the patcher packs the copy, long
    // after it was read: nothing is written, whatever the container.
    for (const auto& [name, edit] : {std::pair{"hunt-1.png", "0x21A4C=1"}, std::pair{"probe-nes.fcs", "0x170=1"}}) {
        SCOPED_TRACE(name);
        TempDir dir;
        Fill(dir);
        const std::string state = dir.file(name);
        const std::string before = TempDir::read(state);
        const std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        ::setenv("MARVEK_TEST_CHANGE_STATE", state.c_str(), 1);
        ::setenv("LD_PRELOAD", MARVEK_CHANGE_ON_PATCH, 1);
        ::setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
        std::string output, errors;
        const int status = ScanProcess::run({"--patch", edit, state, dir.file("patched")}, &output, &errors);
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("MARVEK_TEST_CHANGE_STATE");
        asan.empty() ? ::unsetenv("ASAN_OPTIONS") : ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        ASSERT_EQ(TempDir::read(state), before + '\0') << "the state was changed during the patch";
        EXPECT_EQ(status, 2);
        EXPECT_EQ(errors, Said("STATE \"" + state + "\" changed while it was read; nothing was written"));
        EXPECT_FALSE(TempDir::exists(dir.file("patched")));
    }
}

TEST(MarvekScanLoop, AConsoleThatStoresItsValuesHighByteFirst)
{
    // Two Mednafen Mega Drive states of the test cartridge: its frame
    // counter at $FF0100 (offset 501) and its gold, 1000 and 3 more a frame,
    // at $FF0102 (503), 16 bits each, high byte first: 116 and 1348 in the
    // first, 235 and 1705 in the second. Read low byte first the gold is
    // 17413 (0x4405), and it never grows by 357.
    const std::string mednafen = Emulator + "/mednafen";
    const std::string note = "note: File 1 \"@md.mca\" is a Mednafen Mega Drive state: its values are read high byte "
                             "first (--little-endian reads them low byte first)";
    const std::string readAs = "File 1: gzip, 146,204 bytes decoded; File 2: gzip, 146,204 bytes decoded";
    const std::string one = Said(readAs) + Said("1 match written to standard output");
    const std::string none = Said(readAs) + Said("No match: nothing was written to standard output");
    struct Case {
        std::vector<std::string> args;  // "@name" stands for the file of the folder
        int status;
        std::string errors;             // standard error, whole
        std::string output;             // standard output
    };
    const std::vector<Case> cases = {
        // A scan, --region, --within: File 1's console decides, said once.
        {{"-w", "2", "-a", "2", "--increased-by", "357", "@md.mca", "@md-2.mca", "-"}, 0, Said(note) + one,
         Report + "1,503,1348,1705\r\n"},
        {{"-w", "2", "--values", "116,235", "--region", "RAM", "@md.mca", "@md-2.mca", "-"}, 0, Said(note) + one,
         Report + "1,501,116,235\r\n"},
        {{"-w", "2", "-n", "@earlier.txt", "--increased-by", "357", "@md.mca", "@md-2.mca", "-"}, 0, Said(note) + one,
         Report + "1,503,1348,1705\r\n"},
        {{"-w", "2", "-r", "503:504", "-u", "@md.mca", "@md.mca", "-"}, 0, Said(note) + one,
         Report + "1,503,1348,1348\r\n"},
        // Asked for, either order is read as asked, and nothing is said.
        {{"-w", "2", "-r", "503:504", "-u", "--little-endian", "@md.mca", "@md.mca", "-"}, 0, one,
         Report + "1,503,17413,17413\r\n"},
        {{"-w", "2", "-a", "2", "--increased-by", "357", "--little-endian", "@md.mca", "@md-2.mca", "-"}, 1, none, ""},
        {{"-w", "2", "-n", "@earlier.txt", "--increased-by", "357", "--little-endian", "@md.mca", "@md-2.mca", "-"}, 1,
         none, ""},
        {{"-w", "2", "-n", "@earlier.txt", "--increased-by", "357", "-b", "@md.mca", "@md-2.mca", "-"}, 0, one,
         Report + "1,503,1348,1705\r\n"},
        {{"-w", "2", "-b", "--little-endian", "-u", "@md.mca", "@md-2.mca", "-"}, 2,
         Said("--big-endian and --little-endian do not go together: choose one byte order"), ""},
        // --raw reads the gzip file's own bytes, low byte first (1F 8B).
        {{"--raw", "-w", "2", "-r", "0:1", "-u", "@md.mca", "@md.mca", "-"}, 0,
         Said("1 match written to standard output"), Report + "1,0,35615,35615\r\n"},
        // --where: the lines as for any console, the order in a note.
        {{"--where", "503,0xF5", "@md.mca"}, 0,
         Said("note: \"@md.mca\" is a Mednafen Mega Drive state: its values are stored high byte first"),
         "0x1F7 RAM $FF0102\n0xF5 RAM $FF0000\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("md.mca", TempDir::read(mednafen + "/md.mca"));
        dir.write("md-2.mca", TempDir::read(mednafen + "/md-2.mca"));
        dir.write("earlier.txt", Report + "1,501,116,235\r\n2,503,1348,1705\r\n");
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
        EXPECT_EQ(Checksums(dir.path()), before);
    }

    // --patch writes the value high byte first unless asked otherwise; the
    // copy decodes to the state with those bytes and nothing else changed.
    struct Patch {
        std::vector<std::string> options;
        std::string bytes;   // at offset 503
        std::string errors;  // before the written line
    };
    const std::string written = "note: \"@md.mca\" is a Mednafen Mega Drive state: its values are written high byte "
                                "first (--little-endian writes them low byte first)";
    for (const Patch& p : std::vector<Patch>{
             {{"--patch", "503=2000", "-w", "2"}, "\x07\xD0", Said(written)},
             {{"--patch", "503=0x01020304", "-w", "4"}, "\x01\x02\x03\x04", Said(written)},
             {{"--patch", "503=2000", "-w", "2", "--little-endian"}, "\xD0\x07", ""},
             {{"--patch", "503=2000", "-w", "2", "-b"}, "\x07\xD0", ""},
         }) {
        SCOPED_TRACE(p.options[1] + " " + p.options.back());
        TempDir dir;
        dir.write("md.mca", TempDir::read(mednafen + "/md.mca"));
        std::vector<std::string> args = p.options;
        args.push_back("@md.mca");
        args.push_back("@copy.mca");
        std::string output, errors;
        ASSERT_EQ(RunIn(dir, args, output, errors), 0) << errors;
        EXPECT_EQ(errors, Placed(dir, p.errors + Said("\"@copy.mca\" written: a copy of \"@md.mca\" with 1 value "
                                                      "patched, packed as gzip")));
        std::string expected = Decoded(dir.file("md.mca"));
        expected.replace(503, p.bytes.size(), p.bytes);
        EXPECT_TRUE(Decoded(dir.file("copy.mca")) == expected);
        EXPECT_EQ(TempDir::read(dir.file("md.mca")), TempDir::read(mednafen + "/md.mca"));
    }
}

TEST(MarvekScanLoop, RetroArchCoreStatesHaveTheirLayouts)
{
    // bsnes-mercury, Nestopia and DeSmuME as RetroArch writes them (RZIP
    // around RASTATE): --where, --region over WRAM, RAM and main RAM, where
    // the gold lies at an odd offset that the bus address aligns, and
    // --patch, which writes in a region and refuses a chunk's flag byte.
    struct Case {
        std::vector<std::string> args; // "@name" stands for the file of the folder
        int status;
        std::string errors;
        std::string output;
        std::string made; // the one file written, or empty
    };
    const auto both = [](const std::string& size) {
        const std::string file = "RetroArch RZIP v1 (zlib chunks) → RASTATE MEM block, " + size + " bytes decoded";
        return Said("File 1: " + file + "; File 2: " + file) + Said("1 match written to standard output");
    };
    const std::string nestopiaOwn = "part of the state's own structure (its chunk headers, each memory's flag byte, "
                                    "and the chunks of the registers of the CPU and the other hardware)";
    const std::vector<Case> cases = {
        {{"--where", "0x2BA5,0x258,0x2257,0x4AA3,0x24AA3", "@snes-sram-8k.rzip.state"}, 0, "",
         "0x2BA5 in no region\n0x258 SRAM $00\n0x2257 SRAM $1FFF\n0x4AA3 WRAM $7E0000\n0x24AA3 in no region\n", ""},
        {{"--where", "0x33A,0x1317,0x9C3,0xAEB,0x37", "@nestopia-wram.rzip.state"}, 0, "",
         "0x33A RAM $0302\n0x1317 WRAM $6000\n0x9C3 palette PPU $3F00\n0xAEB OAM $FF\n0x37 in no region\n", ""},
        {{"--where", "0x10C7E4,0xC6DF,0x8B7B05", "@nds.rzip.state"}, 0, "",
         "0x10C7E4 main RAM 0x02100104\n0xC6DF in no region\n0x8B7B05 ARM7 WRAM 0x03800000\n", ""},
        {{"--width", "2", "--align", "2", "--region", "WRAM", "--values", "1087,1087", "@snes.rzip.state",
          "@snes.rzip.state", "-"},
         0, both("375,848"), Report + "1,11173,1087,1087\r\n", ""},
        {{"--width", "2", "--align", "2", "--region", "ram", "--values", "1084,1084", "@nestopia.rzip.state",
          "@nestopia.rzip.state", "-"},
         0, both("5,061"), Report + "1,826,1084,1084\r\n", ""},
        {{"--width", "4", "--align", "4", "--region", "main RAM", "--values", "1090,1090", "@nds.rzip.state",
          "@nds.rzip.state", "-"},
         0, both("12,582,912"), Report + "1,1099748,1090,1090\r\n", ""},
        {{"--width", "2", "--region", "SRAM", "--values", "1,1", "@snes.rzip.state", "@snes.rzip.state", "-"}, 2,
         Said("--region: the bsnes-mercury state has no region \"SRAM\"; its regions are WRAM, VRAM, OAM, CGRAM"), "", ""},
        // Cartridges with other amounts of RAM lay their WRAM out elsewhere.
        {{"--width", "2", "--region", "WRAM", "--values", "1,1", "@snes-sram-8k.rzip.state",
          "@snes-sram-2k.rzip.state", "-"},
         2,
         Said("--region: File 2 \"@snes-sram-2k.rzip.state\" does not have the memory layout of File 1 (bsnes-mercury "
              "state)"),
         "", ""},
        // A state that begins as one and breaks it says so: RAM stored packed.
        {{"--where", "0x38", "@packed.state"}, 1,
         Said("the state \"@packed.state\": this state begins as a Nestopia state but its chunks do not hold the "
              "CPU's 2 KiB of RAM stored as it is (a chunk runs past the one around it or the end, or the RAM is "
              "packed or of another size), so its offsets have no console address"),
         "", ""},
        {{"--patch", "0x1317=5", "@nestopia-wram.rzip.state", "@patched.state"}, 0,
         Said("\"@patched.state\" written: a copy of \"@nestopia-wram.rzip.state\" with 1 value patched, packed as "
              "RetroArch RZIP v1 (zlib chunks) → RASTATE MEM block"),
         "", "patched.state"},
        {{"--patch", "0x37=0", "@nestopia.rzip.state", "@patched.state"}, 2,
         Said("cannot patch \"@nestopia.rzip.state\": 0x37 is in no memory region of this Nestopia state but " +
              nestopiaOwn + "; the emulator may refuse a copy patched there, so nothing was written (--anywhere "
              "writes it)"),
         "", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const char* name : {"snes.rzip.state", "snes-sram-2k.rzip.state", "snes-sram-8k.rzip.state",
                                 "nestopia.rzip.state", "nestopia-wram.rzip.state", "nds.rzip.state"}) {
            dir.write(name, TempDir::read(Emulator + "/cores/" + name));
        }
        // nestopia.rzip.state's MEM block with its RAM's flag byte set, in a
        // RASTATE of its own: the tag and size of MEM, the data padded to 8
        // bytes, then END.
        std::string packed = Decoded(dir.file("nestopia.rzip.state"));
        packed[0x37] = 1;
        const auto size = [](std::size_t n) {
            return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                               static_cast<char>(n >> 24)};
        };
        std::string rastate = std::string("RASTATE\x01", 8) + "MEM " + size(packed.size()) + packed;
        rastate.resize((rastate.size() + 7) / 8 * 8, '\0');
        dir.write("packed.state", rastate + "END " + size(0));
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
            ASSERT_TRUE(after.count(c.made) != 0) << c.made;
            // The copy decodes to the state with the value written.
            std::string expected = Decoded(dir.file("nestopia-wram.rzip.state"));
            expected[0x1317] = 5;
            EXPECT_EQ(Decoded(dir.file(c.made)), expected);
            after.erase(c.made);
        }
        EXPECT_EQ(after, before);
    }
}
