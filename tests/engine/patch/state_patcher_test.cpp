// Patched copies of real and real-format states in every container: each
// is checked by a tool that is not the engine (gzip -t, zstd -t, xz -t,
// bzip2 -t, lz4 -t, unzip -t, pngcheck, Python's zlib and zipfile), decodes
// to exactly the original content with only the intended bytes changed,
// keeps the container's own settings and every byte that is not the
// content, and leaves the state as it was. Then the refusals and their
// reasons.

#include "decode/decode_options.h"
#include "patch/patch_list.h"
#include "patch/state_patcher.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using marvek::DecodeOptions;
using marvek::PatchList;
using marvek::PatchOutcome;
using marvek::StatePatcher;
using marvek::ValueType;

namespace {

// The health of the hunt game's states, 16-bit little-endian.
constexpr std::size_t Health = 0x21A4C;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes ReadBytes(const std::string& path)
{
    const std::string text = TempDir::read(path);
    return Bytes(text.begin(), text.end());
}

Bytes RealState(const std::string& name) { return ReadBytes(std::string(MARVEK_REAL_STATES) + "/" + name); }

// Appends the lowest `bytes` bytes of the value, least significant first, and drops the rest:
// Put(out, 999, 2) adds e7 03. The size, offset and signature fields built by hand below go
// through it.
void Put(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void Append(Bytes& out, const Bytes& piece) { out.insert(out.end(), piece.begin(), piece.end()); }

// The reverse of Put: starts at the highest byte and shifts down to the lowest, so e7 03 gives
// 0x03E7. The caller must make sure that the field lies inside the bytes, as nothing here checks
// it.
std::uint64_t Field(const Bytes& bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

// The range must lie inside the bytes; a length past the end would read beyond the vector.
Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t length)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// The shell's own lookup answers with status 0 when the tool can be run. Tests use this to skip
// themselves where a tool is missing instead of failing.
bool HasTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// `command` with every {} replaced by the quoted `path`.
std::string Filled(std::string command, const std::string& path)
{
    // The search starts again from the beginning after each replacement, so the path must not hold
    // {} itself. Nor may it hold a single quote, which would end the quoting.
    for (std::size_t at; (at = command.find("{}")) != std::string::npos;) {
        command.replace(at, 2, "'" + path + "'");
    }
    return command;
}

int RunShell(const std::string& command)
{
    const int status = std::system(command.c_str());
    // A command ended by a signal has no exit status and gives -1, so it can't be mistaken for
    // success. For a pipeline this is the status of its last command.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What `command` writes to its standard output; fails the test unless it
// ends with status 0.
Bytes Output(const TempDir& dir, const std::string& command)
{
    // Each call in the same folder uses this one file. The content is returned as a copy, so an
    // earlier result stays valid after the next call.
    const std::string out = dir.file("tool-output");
    EXPECT_EQ(RunShell(command + " > '" + out + "'"), 0) << command;
    return ReadBytes(out);
}

// Where two contents first differ, or empty.
std::string Difference(const Bytes& got, const Bytes& want)
{
    // Sizes are compared first because std::mismatch below walks `want` for the whole length of
    // `got` and would run past its end if it were shorter.
    if (got.size() != want.size()) {
        return std::to_string(got.size()) + " bytes, not " + std::to_string(want.size());
    }
    const auto at = std::mismatch(got.begin(), got.end(), want.begin());
    return at.first == got.end() ? std::string() : "byte " + std::to_string(at.first - got.begin()) + " differs";
}

// Looks for the piece at any position, since the records after the patched content move when its
// packed size changes.
void ExpectContains(const Bytes& copy, const Bytes& piece, const std::string& what)
{
    EXPECT_NE(std::search(copy.begin(), copy.end(), piece.begin(), piece.end()), copy.end()) << what;
}

Bytes Zlib(const Bytes& input, int level)
{
    // compressBound gives the largest size the result can have. compress2 then replaces `size`
    // with the length really used, and the buffer is cut to it.
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), level), Z_OK);
    out.resize(size);
    return out;
}

Bytes Zstd(const Bytes& input, int level = 3)
{
    Bytes out(ZSTD_compressBound(input.size()));
    // The return value is either the packed length or an error code, so it has to be tested before
    // it is used as a length. The one-shot call also records the content size in the frame header.
    const std::size_t size = ZSTD_compress(out.data(), out.size(), input.data(), input.size(), level);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

// A file packed by a command-line tool: `command` run in the folder on the
// state written there as hunt.state (and a small notes.txt beside it), its
// output the packed file.
Bytes Packed(const TempDir& dir, const std::string& command)
{
    dir.write("hunt.state", RealState("mgba-1.raw"));
    // These are 25 bytes, a size the refusal for several members quotes in its list.
    dir.write("notes.txt", std::string("level 3, before the boss\n"));
    // With an extension, which zip would add otherwise.
    const std::string out = dir.file("packed.bin");
    // zip adds to an archive that already exists, so a file left from an earlier call would end up
    // mixed into the new one.
    std::remove(out.c_str());
    // The change of folder happens in the shell's process and leaves the test's own folder alone.
    // The relative names make the tools record plain names, such as hunt.state, instead of full
    // paths.
    EXPECT_EQ(RunShell("cd '" + dir.path() + "' && " + Filled(command, out)), 0) << command;
    return ReadBytes(out);
}

// A zip archive of stored and zstd (method 93) members, written by hand as
// PCSX2 writes them.
struct ZipEntry {
    std::string Name;
    // 93 packs the content with zstd; with another value the content is stored as it is, so 0 is
    // the number that fits.
    int Method;
    Bytes Content;
};

// Writes the local records one after the other while collecting the central directory in a second
// buffer, then appends the directory and the end record. Each directory entry points back to its
// local record by the offset noted before that record was written.
Bytes Zip(const std::vector<ZipEntry>& entries)
{
    Bytes archive;
    Bytes directory;
    for (const ZipEntry& e : entries) {
        const Bytes packed = e.Method == 93 ? Zstd(e.Content) : e.Content;
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        // These 26 bytes, from the version needed to the length of the extra field, are the same
        // in a local header and in a directory entry. Writing both with one function keeps them in
        // agreement.
        auto common = [&](Bytes& out) {
            Put(out, e.Method == 93 ? 63 : 20, 2);
            Put(out, 0, 2);
            Put(out, static_cast<std::uint64_t>(e.Method), 2);
            // A fixed time and date, so that the archive does not depend on when the test runs.
            Put(out, 0x6000, 2);
            Put(out, 0x5821, 2);
            // The checksum is taken over the unpacked content, while the two sizes that follow are
            // the packed one and then the unpacked one.
            Put(out, crc32(0, e.Content.data(), static_cast<uInt>(e.Content.size())), 4);
            Put(out, packed.size(), 4);
            Put(out, e.Content.size(), 4);
            Put(out, e.Name.size(), 2);
            Put(out, 0, 2);
        };
        Put(archive, 0x04034b50, 4);
        common(archive);
        Append(archive, Text(e.Name));
        Append(archive, packed);
        Put(directory, 0x02014b50, 4);
        Put(directory, 0x033f, 2);
        common(directory);
        // Comment length, disk number and internal attributes, two bytes each, are zero.
        Put(directory, 0, 2 + 2 + 2);
        // The upper half of the external attributes holds the Unix mode, here a regular file with
        // permissions 644.
        Put(directory, 0100644u << 16, 4);
        Put(directory, offset, 4);
        Append(directory, Text(e.Name));
    }
    const std::uint32_t at = static_cast<std::uint32_t>(archive.size());
    Append(archive, directory);
    Put(archive, 0x06054b50, 4);
    // Four zero bytes cover both disk numbers of the end record. The count of entries then appears
    // twice, for this disk and for the whole archive.
    Put(archive, 0, 4);
    Put(archive, entries.size(), 2);
    Put(archive, entries.size(), 2);
    Put(archive, directory.size(), 4);
    Put(archive, at, 4);
    Put(archive, 0, 2);
    return archive;
}

// A local record (header, name, extra, data) of a zip archive written
// without data descriptors.
Bytes LocalRecord(const Bytes& zip, const std::string& name)
{
    // Steps from record to record until the signature is no longer that of a local header, which
    // is where the central directory begins.
    for (std::size_t at = 0; Field(zip, at, 4) == 0x04034b50;) {
        // The fixed header has 30 bytes, with the name length at 26, the extra length at 28 and
        // the packed size at 18. With data descriptors the packed size here could be zero, and the
        // step would land inside the data.
        const std::size_t length = 30 + Field(zip, at + 26, 2) + Field(zip, at + 28, 2) + Field(zip, at + 18, 4);
        if (Slice(zip, at + 30, Field(zip, at + 26, 2)) == Text(name)) {
            return Slice(zip, at, length);
        }
        at += length;
    }
    ADD_FAILURE() << "no local record of " << name;
    return {};
}

// A block is a four-letter id, the length of the data, and the data padded with zeros to a
// multiple of 8. The length leaves out the padding: the 30 bytes of achievements are recorded as
// 30 but take up 32, which makes a block of 40 bytes. Empty data gives the 8 bytes of header
// alone.
Bytes Block(const std::string& id, const Bytes& data)
{
    Bytes block = Text(id);
    Put(block, data.size(), 4);
    Append(block, data);
    block.resize(8 + (data.size() + 7) / 8 * 8, 0);
    return block;
}

Bytes Achievements() { return Text("achievements: 2 of 40 unlocked"); }

// RetroArch's container: achievements, then the core's state, then END.
Bytes Rastate(const Bytes& memory)
{
    Bytes out = Text("RASTATE");
    // The version byte completes an 8-byte header, so the blocks that follow start at multiples of
    // 8.
    out.push_back(1);
    Append(out, Block("ACHV", Achievements()));
    Append(out, Block("MEM ", memory));
    Append(out, Block("END ", {}));
    return out;
}

Bytes Rzip2(std::uint32_t chunkSize, const Bytes& content)
{
    // The header is 20 bytes: eight of magic and version, four for the chunk size and eight for
    // the total unpacked size. The checks on the copies compare exactly these 20 bytes.
    Bytes out = Text("#RZIPv");
    out.push_back(2);
    out.push_back('#');
    Put(out, chunkSize, 4);
    Put(out, content.size(), 8);
    for (std::size_t at = 0; at < content.size(); at += chunkSize) {
        // Each chunk is packed by itself and preceded by its packed length. The last one holds
        // what remains and may be shorter than the chunk size, which must not be zero or the loop
        // would not advance.
        const Bytes chunk = Zstd(Slice(content, at, std::min<std::size_t>(chunkSize, content.size() - at)), 19);
        Put(out, chunk.size(), 4);
        Append(out, chunk);
    }
    return out;
}

// A DuckStation state of the given compression (0 none, 1 zlib, 2 zstd):
// header, media path and a 4×2 screenshot, the screenshot before the data
// as DuckStation writes it, or after it.
// FCEUX's FCSX state around `content`: zlib at `level`, or stored.
Bytes Fcsx(const Bytes& content, std::optional<int> level)
{
    const Bytes data = level ? Zlib(content, *level) : content;
    Bytes out = Text("FCSX");
    Put(out, content.size(), 4);
    Put(out, 20605, 4);
    // The fourth header field is the packed size, or 0xFFFFFFFF when the content follows unpacked.
    // The header takes 16 bytes in both cases.
    Put(out, level ? data.size() : 0xFFFFFFFF, 4);
    Append(out, data);
    return out;
}

// Compression is 0 for none, 1 for zlib and 2 for zstd. With screenshotAfter the screenshot
// follows the data, so its offset has to change whenever the patched data packs to another size.
Bytes Ducc(int compression, const Bytes& content, bool screenshotAfter)
{
    const Bytes media = Text("/games/hunt (USA).cue");
    Bytes screenshot;
    // Four by two pixels at four bytes each make 32 bytes. They all differ, so a region copied
    // from a slightly wrong offset does not compare equal.
    for (int i = 0; i < 32; ++i) {
        screenshot.push_back(static_cast<std::uint8_t>(0xC0 + i));
    }
    const Bytes data = compression == 0 ? content : compression == 1 ? Zlib(content, 6) : Zstd(content);
    // The header ends here: two 4-byte fields, 128 bytes of title, 32 of serial and twelve 4-byte
    // fields make 8 + 160 + 48 = 216.
    const std::size_t mediaAt = 216;
    const std::size_t first = mediaAt + media.size();
    // The media path has 21 bytes, so the next region starts at 237. With the screenshot first, it
    // lies at 237 and the data at 269; otherwise the data lies at 237 and the screenshot right
    // behind it.
    const std::size_t screenshotAt = screenshotAfter ? first + data.size() : first;
    const std::size_t dataAt = screenshotAfter ? first : first + screenshot.size();
    Bytes out;
    Put(out, 0x43435544, 4);
    Put(out, 64, 4);
    Bytes title = Text("Hunt");
    title.resize(128, 0);
    Bytes serial = Text("SLUS-00001");
    serial.resize(32, 0);
    Append(out, title);
    Append(out, serial);
    // These fields fill offsets 168 to 215, and their order is what ExpectDuccKept relies on:
    // media size and offset at 168 and 172, screenshot size and offset at 192 and 196, the
    // compression at 200. The plain numbers are spelled as std::size_t because the elements of a
    // braced list in a range-for must share one type.
    for (const std::uint64_t field : {media.size(), mediaAt, std::size_t{0}, std::size_t{0}, std::size_t{4},
                                      std::size_t{2}, screenshot.size(), screenshotAt,
                                      static_cast<std::size_t>(compression), data.size(), content.size(), dataAt}) {
        Put(out, field, 4);
    }
    Append(out, media);
    Append(out, screenshotAfter ? data : screenshot);
    Append(out, screenshotAfter ? screenshot : data);
    return out;
}

// The title, the media path and the screenshot, found through the header.
void ExpectDuccKept(const Bytes& original, const Bytes& copy)
{
    EXPECT_EQ(Slice(copy, 8, 160), Slice(original, 8, 160)) << "title and serial";
    EXPECT_EQ(Field(copy, 200, 4), Field(original, 200, 4)) << "compression type";
    // Each file is read through its own offset field, because a region may move in the copy
    // without being damaged. The length comes from the original, so a region that was shortened
    // shows up as a difference.
    for (const std::size_t offsetField : {std::size_t{172}, std::size_t{196}}) {
        const std::size_t length = Field(original, offsetField == 172 ? 168 : 192, 4);
        EXPECT_EQ(Slice(copy, Field(copy, offsetField, 4), length), Slice(original, Field(original, offsetField, 4), length))
            << "the region whose offset is at " << offsetField;
    }
}

// Returns the 8-byte signature and then each chunk whose type is not the given one, in file order.
// Comparing two such lists finds a chunk that was changed, lost, added or moved.
std::vector<Bytes> PngChunksBut(const Bytes& png, const std::string& type)
{
    std::vector<Bytes> chunks{Slice(png, 0, 8)};
    for (std::size_t at = 8; at + 12 <= png.size();) {
        // PNG lengths are big-endian while Field reads little-endian, so the number is put
        // together from single bytes. A chunk takes 12 bytes more than its data: length, type and
        // checksum.
        const std::size_t length = (Field(png, at, 1) << 24) | (Field(png, at + 1, 1) << 16) |
                                   (Field(png, at + 2, 1) << 8) | Field(png, at + 3, 1);
        if (Slice(png, at + 4, 4) != Text(type)) {
            chunks.push_back(Slice(png, at, 12 + length));
        }
        at += 12 + length;
    }
    return chunks;
}

// One row of the container test. Commands hold {} where the path of the file belongs; Filled puts
// it in when the test runs.
struct Container {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits and underscores.
    std::string Name;
    std::vector<std::string> Tools;                 // every program the row runs
    std::function<Bytes(const TempDir&)> Make;      // the packed state
    std::string Check;                              // an independent check of the copy, or empty
    std::string Decode;                             // an independent decoder, writing the content
    std::string Member;                             // the zip member to patch
    std::string Description;                        // the layers, as the decoder names them
    std::function<void(const Bytes& original, const Bytes& copy)> Kept; // what else must stay
};

// Builds the command for the decoding script, with the layers named from the outermost inwards and
// separated by commas. The {} is left in place for Filled.
std::string Independent(const std::string& layers, const std::string& member = "")
{
    return "python3 '" MARVEK_INDEPENDENT_DECODE "' " + layers + " {}" + (member.empty() ? "" : " " + member);
}

void SameStart(const Bytes& original, const Bytes& copy, std::size_t length, const char* what)
{
    EXPECT_EQ(Slice(copy, 0, length), Slice(original, 0, length)) << what;
}

// The rows are built once, on the first call. The packing is kept in functions, so no tool runs
// until a test has found it installed.
const std::vector<Container>& Containers()
{
    static const std::vector<Container> rows = {
        {"Raw", {}, [](const TempDir&) { return RealState("mgba-1.raw"); }, "", "cat {}", "", "", nullptr},
        {"Gzip", {"gzip"}, [](const TempDir& d) { return Packed(d, "gzip -9 -c hunt.state > {}"); }, "gzip -t {}",
         "gzip -dc {}", "", "gzip",
         [](const Bytes& original, const Bytes& copy) { SameStart(original, copy, 10 + 11, "header, its name and level"); }},
        {"Zstd", {"zstd"}, [](const TempDir& d) { return Packed(d, "zstd -q -19 -c hunt.state > {}"); }, "zstd -tq {}",
         "zstd -dcq {}", "", "zstd",
         [](const Bytes& original, const Bytes& copy) {
             // The descriptor byte follows the 4-byte magic number, and its bit 2 tells whether a
             // checksum of the content ends the frame.
             EXPECT_EQ(copy[4] & 0x04, original[4] & 0x04) << "checksum flag";
             EXPECT_EQ(ZSTD_getFrameContentSize(copy.data(), copy.size()),
                       ZSTD_getFrameContentSize(original.data(), original.size()));
         }},
        {"Xz", {"xz"}, [](const TempDir& d) { return Packed(d, "xz -C sha256 -c hunt.state > {}"); }, "xz -t {}",
         "xz -dc {}", "", "xz",
         [](const Bytes& original, const Bytes& copy) { SameStart(original, copy, 12, "stream header: check type"); }},
        {"Bzip2", {"bzip2"}, [](const TempDir& d) { return Packed(d, "bzip2 -3 -c hunt.state > {}"); }, "bzip2 -t {}",
         "bzip2 -dc {}", "", "bzip2",
         [](const Bytes& original, const Bytes& copy) { SameStart(original, copy, 4, "block size"); }},
        {"Lz4", {"lz4"},
         [](const TempDir& d) { return Packed(d, "lz4 -q -BD -BX -B5 --content-size -c hunt.state > {}"); },
         "lz4 -tq {}", "lz4 -dcq {}", "", "LZ4 frame",
         [](const Bytes& original, const Bytes& copy) {
             // The 15 bytes are the magic number (4), the flag and block descriptor bytes (2), the
             // content size (8) and the header checksum (1). Patching keeps the content's length,
             // so even the size field must be the same.
             SameStart(original, copy, 15, "frame descriptor: block mode, size, checksums, content size");
         }},
        {"ZipDeflate", {"zip", "unzip"}, [](const TempDir& d) { return Packed(d, "zip -q -X {} hunt.state notes.txt"); },
         "unzip -tq {}", "unzip -p {} hunt.state", "hunt.state", "zip member hunt.state (deflate)",
         [](const Bytes& original, const Bytes& copy) {
             // In this archive notes.txt comes after the patched member, so its record may start
             // at another offset in the copy but must hold the same bytes.
             ExpectContains(copy, LocalRecord(original, "notes.txt"), "the other member's record");
         }},
        {"ZipStored", {"zip", "unzip"}, [](const TempDir& d) { return Packed(d, "zip -q -X -0 {} notes.txt hunt.state"); },
         "unzip -tq {}", "unzip -p {} hunt.state", "hunt.state", "zip member hunt.state (stored)",
         [](const Bytes& original, const Bytes& copy) {
             // Here notes.txt comes first, the opposite order to the deflate row, so the patched
             // member is the one with a record in front of it.
             ExpectContains(copy, LocalRecord(original, "notes.txt"), "the other member's record");
         }},
        {"ZipZstd", {"python3", "zstd", "unzip"},
         [](const TempDir&) {
             // For this row the unzip check lists the archive without testing its data; the
             // content is checked by the decoding script.
             return Zip({{"eeMemory.bin", 93, RealState("mgba-1.raw")}, {"notes.txt", 0, Text("slot 1\n")}});
         },
         "unzip -lq {}", Independent("zip", "eeMemory.bin"), "eeMemory.bin", "zip member eeMemory.bin (zstd)",
         [](const Bytes& original, const Bytes& copy) {
             ExpectContains(copy, LocalRecord(original, "notes.txt"), "the other member's record");
         }},
        {"RzipV1RastateReal", {"python3"}, [](const TempDir&) { return RealState("hunt/hunt-4.rzip.state"); }, "",
         Independent("rzip,rastate"), "", "RetroArch RZIP v1 (zlib chunks) → RASTATE MEM block",
         [](const Bytes& original, const Bytes& copy) { SameStart(original, copy, 20, "header: chunk size, total"); }},
        {"RzipV2Rastate", {"python3", "zstd"},
         [](const TempDir&) { return Rzip2(65536, Rastate(RealState("mgba-1.raw"))); }, "", Independent("rzip,rastate"),
         "", "RetroArch RZIP v2 (zstd chunks) → RASTATE MEM block",
         [](const Bytes& original, const Bytes& copy) { SameStart(original, copy, 20, "header: chunk size, total"); }},
        {"Rastate", {"python3"}, [](const TempDir&) { return Rastate(RealState("mgba-1.raw")); }, "",
         Independent("rastate"), "", "RASTATE MEM block",
         [](const Bytes&, const Bytes& copy) {
             ExpectContains(copy, Block("ACHV", Achievements()), "the ACHV block");
             // An END block without data is just its 8-byte header, and it must still be the last
             // thing in the file.
             EXPECT_EQ(Slice(copy, copy.size() - 8, 8), Block("END ", {}));
         }},
        {"DuccZlib", {"python3"}, [](const TempDir&) { return Ducc(1, RealState("mgba-1.raw"), false); }, "",
         Independent("ducc"), "", "DuckStation state data (zlib)", ExpectDuccKept},
        {"DuccZstdScreenshotAfterData", {"python3", "zstd"},
         [](const TempDir&) { return Ducc(2, RealState("mgba-1.raw"), true); }, "", Independent("ducc"), "",
         "DuckStation state data (zstd)", ExpectDuccKept},
        {"DuccUncompressed", {"python3"}, [](const TempDir&) { return Ducc(0, RealState("mgba-1.raw"), true); }, "",
         Independent("ducc"), "", "DuckStation state data (uncompressed)", ExpectDuccKept},
        {"FcsxZlib", {"python3"}, [](const TempDir&) { return Fcsx(RealState("mgba-1.raw"), 9); }, "",
         Independent("fcsx"), "", "FCEUX state (zlib)",
         [](const Bytes& original, const Bytes& copy) {
             // Stops before the packed size at offset 12, which may change with the patched
             // content. The stored row compares all 16 bytes, as its fourth field is a fixed
             // marker.
             SameStart(original, copy, 12, "header: size, version");
             EXPECT_EQ(copy[2 + 16] >> 6, original[2 + 16] >> 6) << "zlib level";
         }},
        {"FcsxStored", {"python3"}, [](const TempDir&) { return Fcsx(RealState("mgba-1.raw"), std::nullopt); }, "",
         Independent("fcsx"), "", "FCEUX state (stored)",
         [](const Bytes& original, const Bytes& copy) { SameStart(original, copy, 16, "header"); }},
        {"PngReal", {"python3", "pngcheck"}, [](const TempDir&) { return RealState("hunt/hunt-1.png"); }, "pngcheck -q {}",
         Independent("png"), "", "PNG gbAs chunk (zlib)",
         [](const Bytes& original, const Bytes& copy) {
             EXPECT_EQ(PngChunksBut(copy, "gbAs"), PngChunksBut(original, "gbAs")) << "every other chunk";
         }},
        {"GzipAroundRzipAroundRastate", {"gzip", "python3"},
         [](const TempDir& d) {
             d.write("hunt.rzip", RealState("hunt/hunt-4.rzip.state"));
             // The input is itself a container here, so Packed, which always writes the raw state,
             // does not serve. In the decode command of this row the script's own {} is already
             // filled with /dev/stdin, which leaves the one after gzip for the path of the copy.
             return Output(d, "gzip -c '" + d.file("hunt.rzip") + "'");
         },
         "gzip -t {}", "gzip -dc {} | " + Filled(Independent("rzip,rastate"), "/dev/stdin"), "",
         "gzip → RetroArch RZIP v1 (zlib chunks) → RASTATE MEM block", nullptr},
        {"BareZlib", {"python3"}, [](const TempDir&) { return Zlib(RealState("mgba-1.raw"), 9); }, "",
         Independent("zlib"), "", "zlib stream",
         [](const Bytes& original, const Bytes& copy) { SameStart(original, copy, 2, "header: level and window"); }},
    };
    return rows;
}

// GoogleTest finds this function by the type of its argument and prints the row's name in its
// messages, instead of the raw bytes of the structure.
void PrintTo(const Container& c, std::ostream* out) { *out << c.Name; }

class PatchedContainer : public testing::TestWithParam<Container> {};

} // namespace

// Unpacks the state with an outside tool, applies the intended change to that content by hand, and
// lets the engine make its patched copy. The copy is then unpacked by the same outside tool and
// must equal the content changed by hand, so the engine's decoder is never the judge of its own
// work.
TEST_P(PatchedContainer, IndependentToolsFindOnlyTheIntendedBytesChanged)
{
    const Container& c = GetParam();
    for (const std::string& tool : c.Tools) {
        if (!HasTool(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    TempDir dir;
    const Bytes state = c.Make(dir);
    const std::string input = dir.write("input", state);
    const Bytes original = Output(dir, Filled(c.Decode, input));
    // Makes sure that the health lies inside the content and that the subtraction below can't wrap
    // around on a short or empty output.
    ASSERT_GT(original.size(), Health + 2);

    // The health, and the last two bytes: the end of the last chunk.
    const std::size_t last = original.size() - 2;
    PatchList patch(ValueType{2, false, false});
    ASSERT_TRUE(patch.Parse("0x21A4C=999," + std::to_string(last) + "=0xBEEF")) << patch.Error();
    Bytes intended = original;
    // 999 is 0x03E7, so little-endian puts E7 first; 0xBEEF becomes EF BE in the same way. The
    // bytes are set directly and not through PatchList::Apply, to keep the expectation independent
    // of the code under test.
    intended[Health] = 0xE7;
    intended[Health + 1] = 0x03;
    intended[last] = 0xEF;
    intended[last + 1] = 0xBE;
    // If the state already held these values, an unpatched copy would pass the comparison below.
    ASSERT_NE(intended, original);

    const int fd = ::open(input.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    DecodeOptions options;
    options.Member = c.Member;
    // The descriptor is open for reading only and is closed right after this call, so the outcome
    // has to carry the bytes of the copy itself for the steps that follow.
    const PatchOutcome outcome = StatePatcher::Patch(fd, patch, options);
    ::close(fd);
    ASSERT_EQ(outcome.GetKind(), PatchOutcome::Kind::Patched) << outcome.Reason();
    EXPECT_EQ(outcome.Description(), c.Description);
    EXPECT_EQ(ReadBytes(input), state) << "the state is only read";

    const std::string copyPath = dir.file("copy");
    // O_EXCL makes the opening fail if the file already exists, so what is read back later can't
    // be left over from something else.
    const int out = ::open(copyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(out, 0);
    std::string error;
    EXPECT_TRUE(outcome.WriteTo(out, error)) << error;
    ::close(out);
    const Bytes copy = ReadBytes(copyPath);
    EXPECT_EQ(copy, Bytes(outcome.Bytes().begin(), outcome.Bytes().end()));
    // MatchesFile gets a new descriptor opened for reading, since the one used for writing was
    // write-only and is closed.
    const int written = ::open(copyPath.c_str(), O_RDONLY);
    EXPECT_TRUE(outcome.MatchesFile(written, error)) << error;
    ::close(written);

    // Rows without a standard checking tool leave this empty and rely on the decoding below.
    if (!c.Check.empty()) {
        EXPECT_EQ(RunShell(Filled(c.Check, copyPath) + " > /dev/null"), 0) << Filled(c.Check, copyPath);
    }
    // The whole content is compared and not just the patched offsets, so a stray change elsewhere
    // is reported with its position.
    EXPECT_EQ(Difference(Output(dir, Filled(c.Decode, copyPath)), intended), "");
    if (c.Kept) {
        c.Kept(state, copy);
    }
}

// Naming the tests after the rows lets a single container be picked with a filter, which plain
// index numbers would make harder.
INSTANTIATE_TEST_SUITE_P(Containers, PatchedContainer, testing::ValuesIn(Containers()),
                         [](const testing::TestParamInfo<Container>& info) { return info.param.Name; });

namespace {

struct Refusal {
    std::string Name;
    std::vector<std::string> Tools;
    std::function<Bytes(const TempDir&)> Make;
    ValueType Encoding;
    std::string List;
    std::string Member;
    // Besides the expected result, this decides which text is searched: the choice reason for
    // ChooseMember, the ordinary reason otherwise.
    PatchOutcome::Kind Kind;
    std::string Reason; // text the reason (or the list of members) holds
};

// A gzip file ends with four bytes of checksum and four of length. The sixth byte from the end
// belongs to the checksum, so the packed data stays intact and just the final comparison fails.
Bytes WithBrokenTrailer(Bytes gzip)
{
    gzip[gzip.size() - 6] ^= 0xFF;
    return gzip;
}

const std::vector<Refusal>& Refusals()
{
    using Kind = PatchOutcome::Kind;
    // The numbers sit right at the limits. Offset 397311 plus 2 bytes is one past the 397,312 of
    // the raw state, and 528445 plus 4 is one past 528,448, the size of the decoded content.
    // 0x00088B1F is written little-endian as 1F 8B 08 00, the start of a gzip file, so the raw
    // copy would be taken for one when it is read back.
    static const std::vector<Refusal> rows = {
        {"ZipBzip2Member", {"zip"}, [](const TempDir& d) { return Packed(d, "zip -q -Z bzip2 {} hunt.state"); },
         {2, false, false}, "0x21A4C=999", "", Kind::Failed,
         "the zip member hunt.state is compressed with bzip2: a patched copy keeps only stored, deflate and zstd members"},
        {"Zip64", {"zip"}, [](const TempDir& d) { return Packed(d, "zip -q -fz {} hunt.state"); }, {2, false, false},
         "0x21A4C=999", "", Kind::Failed, "zip64 format, which a patched copy does not support"},
        {"EncryptedZipMember", {"zip"}, [](const TempDir& d) { return Packed(d, "zip -q -P secret {} hunt.state"); },
         {2, false, false}, "0x21A4C=999", "", Kind::Failed, "hunt.state is encrypted"},
        {"SeveralMembersNoneChosen", {"zip"}, [](const TempDir& d) { return Packed(d, "zip -q {} hunt.state notes.txt"); },
         {2, false, false}, "0x21A4C=999", "", Kind::ChooseMember, "hunt.state (388 KiB), notes.txt (25 bytes)"},
        {"NoSuchMember", {"zip"}, [](const TempDir& d) { return Packed(d, "zip -q {} hunt.state notes.txt"); },
         {2, false, false}, "0x21A4C=999", "save.bin", Kind::Failed, "the zip archive holds no member save.bin"},
        {"PastTheEndOfARawState", {}, [](const TempDir&) { return RealState("mgba-1.raw"); }, {2, false, false},
         "0x21A4C=999,397311=1", "", Kind::Failed,
         "the 2-byte value at offset 0x60FFF lies past the end of the decoded state (397,312 bytes)"},
        {"PastTheDecodedEndNotTheFileEnd", {}, [](const TempDir&) { return RealState("hunt/hunt-4.rzip.state"); },
         {4, false, false}, "528445=1", "", Kind::Failed,
         "the 4-byte value at offset 0x8103D lies past the end of the decoded state (528,448 bytes)"},
        {"CopyThatWouldReadAsAnotherFormat", {}, [](const TempDir&) { return RealState("mgba-1.raw"); },
         {4, false, false}, "0=0x00088B1F", "", Kind::Failed,
         "the patched copy does not read back as intended: it cannot be decoded: "},
        {"DamagedGzip", {"gzip"}, [](const TempDir& d) { return WithBrokenTrailer(Packed(d, "gzip -c hunt.state > {}")); },
         {2, false, false}, "0x21A4C=999", "", Kind::Failed, "gzip"},
    };
    return rows;
}

void PrintTo(const Refusal& r, std::ostream* out) { *out << r.Name; }

class RefusedPatch : public testing::TestWithParam<Refusal> {};

} // namespace

// Patches a state that must be refused and checks the kind of outcome, its text, and that no bytes
// come with it.
TEST_P(RefusedPatch, GivesItsReasonAndNoCopy)
{
    const Refusal& r = GetParam();
    for (const std::string& tool : r.Tools) {
        if (!HasTool(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    TempDir dir;
    const std::string input = dir.write("input", r.Make(dir));
    PatchList patch(r.Encoding);
    // The list itself has to be accepted, so that the refusal tested here comes from Patch and not
    // from the parser.
    ASSERT_TRUE(patch.Parse(r.List)) << patch.Error();
    const int fd = ::open(input.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    DecodeOptions options;
    options.Member = r.Member;
    const PatchOutcome outcome = StatePatcher::Patch(fd, patch, options);
    ::close(fd);
    ASSERT_EQ(outcome.GetKind(), r.Kind) << outcome.Reason();
    // The list of members to choose from is read through ChoiceReason, while failures give theirs
    // through Reason.
    const std::string text = r.Kind == PatchOutcome::Kind::ChooseMember ? outcome.ChoiceReason() : outcome.Reason();
    EXPECT_NE(text.find(r.Reason), std::string::npos) << text;
    // Holds for ChooseMember as well as Failed: a caller that overlooks the kind finds nothing to
    // write.
    EXPECT_TRUE(outcome.Bytes().empty());
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedPatch, testing::ValuesIn(Refusals()),
                         [](const testing::TestParamInfo<Refusal>& info) { return info.param.Name; });

TEST(PatchOutcome, AWrittenCopyIsCheckedAgainstTheBytes)
{
    TempDir dir;
    const Bytes state = RealState("hunt/hunt-1.png");
    const std::string input = dir.write("input", state);
    PatchList patch(ValueType{2, false, false});
    ASSERT_TRUE(patch.Parse("0x21A4C=999"));
    const int fd = ::open(input.c_str(), O_RDONLY);
    const PatchOutcome outcome = StatePatcher::Patch(fd, patch, DecodeOptions{});
    ::close(fd);
    ASSERT_EQ(outcome.GetKind(), PatchOutcome::Kind::Patched) << outcome.Reason();

    // Writes the given bytes to a file and asks the outcome about it. Returning "same" or the
    // error text lets each case be checked by a single comparison.
    const auto check = [&](const Bytes& bytes) {
        const std::string path = dir.write("written", bytes);
        const int file = ::open(path.c_str(), O_RDONLY);
        std::string error;
        const bool same = outcome.MatchesFile(file, error);
        ::close(file);
        return same ? std::string("same") : error;
    };
    const Bytes copy(outcome.Bytes().begin(), outcome.Bytes().end());
    Bytes changed = copy;
    // One flipped bit in the middle keeps the length, so only a comparison of the content can
    // notice it.
    changed[changed.size() / 2] ^= 1;
    EXPECT_EQ(check(copy), "same");
    EXPECT_EQ(check(changed), "the written copy differs from the patched bytes");
    // One byte less at the end, with what remains unchanged, which must be reported as a
    // difference in size.
    const Bytes cutShort(outcome.Bytes().begin(), outcome.Bytes().end() - 1);
    EXPECT_EQ(check(cutShort), "the written copy holds " + std::to_string(cutShort.size()) + " bytes, not " +
                                   std::to_string(outcome.Bytes().size()));
}

// The caller's check sees the state's decoded content, read from the file
// once, and the innermost container it came out of, before anything is
// patched; what it stops with is the outcome, without a copy.
TEST(StatePatcher, TheContentCheckSeesTheDecodedStateFirst)
{
    TempDir dir;
    const Bytes content = RealState("mgba-1.raw");
    // The same content in a PNG, in a zstd frame and as it is. The raw state came out of no
    // container, so its innermost kind is empty.
    const struct {
        const char* name;
        Bytes file;
        std::optional<marvek::ContainerKind> innermost;
    } cases[] = {
        {"png", RealState("mgba-1.png"), marvek::ContainerKind::PngState},
        {"zstd", Zstd(content), marvek::ContainerKind::Zstd},
        {"raw", content, std::nullopt},
    };
    PatchList patch(ValueType{2, false, false});
    ASSERT_TRUE(patch.Parse("0x21A4C=999"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = dir.write(c.name, c.file);
        // Each file is patched twice, with the check first letting it pass and then stopping it,
        // to show that the check sees the same content either way.
        for (const bool refuse : {false, true}) {
            // Declared inside the loop, so each run starts empty; if Patch did not call the check,
            // the comparison with the content would fail.
            Bytes seen;
            std::optional<marvek::ContainerKind> kind;
            const StatePatcher::ContentCheck check = [&](marvek::InputFile& file, std::uint64_t size,
                                                         std::optional<marvek::ContainerKind> innermost) {
                seen.resize(static_cast<std::size_t>(size));
                // Reads the decoded content in one call from offset 0. The size passed to the
                // check must therefore be the decoded size, not that of the packed file.
                EXPECT_EQ(file.ReadAt(0, seen.data(), seen.size()), static_cast<std::int64_t>(size));
                kind = innermost;
                // An empty result lets the patching go on, while a returned outcome ends it and is
                // handed to the caller of Patch.
                return refuse ? std::optional(PatchOutcome::Failed("refused here")) : std::nullopt;
            };
            const int fd = ::open(input.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            const PatchOutcome outcome = StatePatcher::Patch(fd, patch, DecodeOptions{}, check);
            ::close(fd);
            // Compared as a plain condition, so a failure does not print the contents of two large
            // states.
            EXPECT_TRUE(seen == content);
            EXPECT_EQ(kind, c.innermost);
            if (refuse) {
                EXPECT_EQ(outcome.GetKind(), PatchOutcome::Kind::Failed);
                EXPECT_EQ(outcome.Reason(), "refused here");
                EXPECT_TRUE(outcome.Bytes().empty());
            } else {
                EXPECT_EQ(outcome.GetKind(), PatchOutcome::Kind::Patched) << outcome.Reason();
            }
        }
    }
}
