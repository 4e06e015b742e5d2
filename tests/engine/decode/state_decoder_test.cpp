// The save-state decoders: every packed format decodes to the bytes it was
// made from, layers come off one by one up to four, the real emulators'
// states decode as those emulators write them, damage and bombs give clear
// reasons, and the input is only ever read.

#include "decode/opened_state.h"
#include "decode/state_decoder.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <zlib.h>
#include <zstd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
using marvek::Compression;
using marvek::ContainerKind;
using marvek::DecodedLayer;
using marvek::DecodeOptions;
using marvek::DecodeOutcome;
using marvek::StateDecoder;
using Kind = DecodeOutcome::Kind;

namespace {

// Used for reasons whose ending the tests cannot fix in advance, such as a compression library's
// own error text or a file size. Where the whole reason is known the tests compare it with
// EXPECT_EQ instead.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Bytes shaped like a save state: runs of zeros and counters between
// stretches of noise, so that every compressor has something to do.
Bytes StateLike(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        switch ((i / 512) % 4) {
        case 0:
            bytes[i] = 0;
            break;
        case 1:
            bytes[i] = static_cast<std::uint8_t>(i);
            break;
        default:
            // Blocks 2 and 3 of each group of four land here, so half of a large buffer hardly
            // compresses. That keeps the packed files long enough for tests that cut at byte 1000,
            // 2000 or 5000, or flip a byte in the middle.
            bytes[i] = static_cast<std::uint8_t>(random());
        }
    }
    return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Writes the lowest `bytes` bytes of the value, least significant first, and drops the rest
// without a check. For example, 131072 (0x20000) in 4 bytes becomes 00 00 02 00.
void PutLittle(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// PNG stores its lengths and CRCs most significant byte first, so this counts down from the top
// byte: 13 becomes 00 00 00 0D.
void PutBig32(Bytes& out, std::uint32_t value)
{
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::uint32_t Crc(const Bytes& bytes) { return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size()))); }

// Runs a command line with `input` on its standard input and returns what it
// wrote to its standard output.
Bytes Tool(const TempDir& dir, const std::string& command, const Bytes& input)
{
    const std::string in = dir.write("tool-in", input);
    const std::string out = dir.file("tool-out");
    const int status = std::system((command + " < '" + in + "' > '" + out + "'").c_str());
    // A tool that is not installed shows up here as a non-zero status. The check is an EXPECT
    // because gtest's ASSERT macros return from the function without a value, which does not
    // compile in a helper that returns something. The run goes on with whatever the output file
    // holds.
    EXPECT_EQ(status, 0) << command;
    const std::string text = TempDir::read(out);
    return Bytes(text.begin(), text.end());
}

Bytes Zlib(const Bytes& input)
{
    // `size` goes in as the room in the buffer and comes back as the length written, so the buffer
    // starts at zlib's worst case and is cut down afterwards.
    uLongf size = compressBound(static_cast<uLong>(input.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, input.data(), static_cast<uLong>(input.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

Bytes RawDeflate(const Bytes& input)
{
    z_stream z{};
    // The negative window size makes zlib leave out its header and checksum. A zip member of
    // method 8 holds such a bare stream, so the output of Zlib() would not do there.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound is asked for after deflateInit2 because it depends on the stream's settings. With
    // that much room a single call with Z_FINISH takes all the input and ends the stream, so no
    // loop is needed.
    Bytes out(deflateBound(&z, static_cast<uLong>(input.size())));
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The one-call API knows the input's length from the start and records it in the frame header, so
// a decoder can learn the content's size before it decodes anything.
Bytes Zstd(const Bytes& input)
{
    Bytes out(ZSTD_compressBound(input.size()));
    const std::size_t size = ZSTD_compress(out.data(), out.size(), input.data(), input.size(), 3);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

// A zip archive written entry by entry, so that every compression method
// can be tried (the zip tool writes only stored, deflate and bzip2).
struct ZipEntry {
    std::string Name;
    int Method = 0;   // 0 stored, 8 deflate, 12 bzip2, 14 LZMA, 93 zstd, 95 xz
    Bytes Content;    // what the member unpacks to
    Bytes Packed;     // its data as stored in the archive
    int Flags = 0;
    bool Folder = false;
};

// Builds the archive in one pass: each entry's local header and data go to `archive` while its
// directory record gathers in `directory`, which is appended at the end with the closing record.
// Sizes and offsets are 32-bit and the entry count 16-bit, so entries must stay below those
// limits.
Bytes Zip(const std::vector<ZipEntry>& entries)
{
    Bytes archive;
    Bytes directory;
    for (const ZipEntry& e : entries) {
        // Taken before the local header is appended, because the directory record must point at
        // that header and not at the data behind it.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());
        const int needed = e.Method >= 14 ? 63 : 20;
        // The run of fields that the local header and the directory record share, in the same
        // order. The CRC and the second size describe the unpacked content, the first size the
        // packed data. The last field is the length of the extra data, of which there is none.
        auto common = [&](Bytes& out) {
            PutLittle(out, needed, 2);
            PutLittle(out, e.Flags, 2);
            PutLittle(out, e.Method, 2);
            PutLittle(out, 0, 2);      // time
            PutLittle(out, 0x5821, 2); // date
            PutLittle(out, Crc(e.Content), 4);
            PutLittle(out, e.Packed.size(), 4);
            PutLittle(out, e.Content.size(), 4);
            PutLittle(out, e.Name.size(), 2);
            PutLittle(out, 0, 2);
        };
        PutLittle(archive, 0x04034b50, 4);
        common(archive);
        archive.insert(archive.end(), e.Name.begin(), e.Name.end());
        archive.insert(archive.end(), e.Packed.begin(), e.Packed.end());

        PutLittle(directory, 0x02014b50, 4);
        PutLittle(directory, 0x031e, 2); // made by: Unix
        common(directory);
        PutLittle(directory, 0, 2); // comment
        PutLittle(directory, 0, 2); // disk
        PutLittle(directory, 0, 2); // internal attributes
        // The upper 16 bits hold the Unix mode, a directory with 0755 or a regular file with 0644;
        // 0x10 is the DOS directory bit. A reader can thus tell a folder from an empty file by
        // more than the slash that ends its name.
        PutLittle(directory, e.Folder ? (040755u << 16 | 0x10) : (0100644u << 16), 4);
        PutLittle(directory, offset, 4);
        directory.insert(directory.end(), e.Name.begin(), e.Name.end());
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive.insert(archive.end(), directory.begin(), directory.end());
    PutLittle(archive, 0x06054b50, 4);
    // Four zero bytes cover two fields, the number of this disk and of the disk where the
    // directory starts. The entry count follows twice for the same reason, once for this disk and
    // once for the whole archive.
    PutLittle(archive, 0, 4);
    PutLittle(archive, entries.size(), 2);
    PutLittle(archive, entries.size(), 2);
    PutLittle(archive, directory.size(), 4);
    PutLittle(archive, directoryOffset, 4);
    PutLittle(archive, 0, 2);
    return archive;
}

ZipEntry Member(const std::string& name, const Bytes& content) { return {name, 8, content, RawDeflate(content)}; }

// RZIP: the 20-byte header, then chunks of `chunkSize` bytes compressed one
// by one; `total` overrides the size the header gives.
Bytes Rzip(int version, std::uint32_t chunkSize, const Bytes& content, std::int64_t total = -1)
{
    Bytes out = Text("#RZIPv");
    out.push_back(static_cast<std::uint8_t>(version));
    out.push_back('#');
    PutLittle(out, chunkSize, 4);
    // Only this header field follows `total`; the chunks always hold all of `content`. That is how
    // the tests get a header that promises more or less than the chunks deliver.
    PutLittle(out, total < 0 ? content.size() : static_cast<std::uint64_t>(total), 8);
    for (std::size_t at = 0; at < content.size(); at += chunkSize) {
        const Bytes chunk(content.begin() + static_cast<std::ptrdiff_t>(at),
                          content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), at + chunkSize)));
        const Bytes packed = version == 1 ? Zlib(chunk) : Zstd(chunk);
        // Each chunk starts with its packed length, so the first chunk's length stands at offset
        // 20, right behind the header. The reasons for damaged chunks name that offset.
        PutLittle(out, packed.size(), 4);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

struct Block {
    std::string Id;
    Bytes Data;
};

// Block ids must be four characters long, as they are written without a length. The marker and
// version byte fill 8 bytes, so the first block starts at offset 8.
Bytes Rastate(const std::vector<Block>& blocks, bool end = true)
{
    Bytes out = Text("RASTATE");
    out.push_back(1);
    for (const Block& block : blocks) {
        out.insert(out.end(), block.Id.begin(), block.Id.end());
        // The length is that of the data without the padding, and the next line but one rounds the
        // file up to a multiple of 8. A block with "abc" takes 4 + 4 + 3 = 11 bytes and is padded
        // to 16, where the next block begins.
        PutLittle(out, block.Data.size(), 4);
        out.insert(out.end(), block.Data.begin(), block.Data.end());
        out.resize((out.size() + 7) / 8 * 8, 0);
    }
    if (end) {
        out.insert(out.end(), {'E', 'N', 'D', ' ', 0, 0, 0, 0});
    }
    return out;
}

// A DUCC file: the header with the four data fields at 200, then `data`
// at offset 256 unless the fields say otherwise.
Bytes Ducc(std::uint32_t compression, const Bytes& data, std::uint32_t unpacked, std::int64_t offset = 256,
           std::int64_t packed = -1)
{
    Bytes out = Text("DUCC");
    // The version of the state. It comes back as the version of the decoded layer and in the
    // reasons, as in "header (version 60)".
    PutLittle(out, 60, 4);
    const std::string title = "TEST GAME";
    out.insert(out.end(), title.begin(), title.end());
    // Pads with zeros up to the four fields, which then take 200 to 215: compression type, packed
    // size, unpacked size and data offset, 4 bytes each. The title ends at 17, so the resize only
    // ever lengthens the header.
    out.resize(200, 0);
    PutLittle(out, compression, 4);
    PutLittle(out, packed < 0 ? data.size() : static_cast<std::uint64_t>(packed), 4);
    PutLittle(out, unpacked, 4);
    PutLittle(out, static_cast<std::uint64_t>(offset), 4);
    out.resize(256, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes PngChunk(const std::string& type, const Bytes& data)
{
    Bytes out;
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    // The length field counts the data alone, while the CRC covers the type and the data. A chunk
    // is therefore 12 bytes longer than its data, and an empty one such as IEND takes exactly 12.
    const Bytes typed = Concat({Text(type), data});
    out.insert(out.end(), typed.begin(), typed.end());
    PutBig32(out, Crc(typed));
    return out;
}

// A one-pixel grey PNG, with a state chunk when `state` is given.
Bytes Png(const Bytes* state)
{
    // Width 1, height 1, 8 bits a sample, colour type 0 (grey). With these 13 bytes IHDR takes 25
    // bytes after the 8-byte signature, which puts IDAT at offset 33; the damage tests count on
    // that.
    const Bytes header = {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0};
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The image data is one row: the filter byte 0 and a single grey sample 0x80. The state chunk
    // comes after it, so the damage tests can cut the file in IDAT before a reader has seen any
    // state.
    for (const Bytes& chunk : {PngChunk("IHDR", header), PngChunk("IDAT", Zlib({0, 0x80}))}) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    if (state != nullptr) {
        const Bytes chunk = PngChunk("gbAs", Zlib(*state));
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    const Bytes end = PngChunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

// What one decode gave, with the content read back from its file.
struct Result {
    Kind kind = Kind::Raw;
    Bytes content;
    std::string description;
    std::vector<DecodedLayer> layers;
    std::string reason;
    std::vector<marvek::ArchiveMember> members;
    bool cancelled = false;
    std::string recognized;
};

Result DecodePath(const std::string& path, const DecodeOptions& options = {})
{
    Result result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    result.recognized = StateDecoder::RecognizeFormat(fd);
    // The input is closed as soon as Decode returns and before the content is read, so each test
    // also shows that the content does not depend on the caller's descriptor.
    DecodeOutcome outcome = StateDecoder::Decode(fd, options);
    ::close(fd);
    result.kind = outcome.GetKind();
    switch (result.kind) {
    case Kind::Raw:
        break;
    case Kind::Decoded: {
        result.description = outcome.Description();
        result.layers = outcome.Layers();
        const int content = outcome.Content().Get();
        // An unnamed file, read from its offset 0 with plain reads.
        struct stat info {};
        EXPECT_EQ(::fstat(content, &info), 0);
        // A link count of 0 means that no directory entry leads to the content, so nothing is left
        // behind on disk once its last descriptor is closed.
        EXPECT_EQ(info.st_nlink, 0u) << "the content file has a name";
        EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), outcome.Size());
        // One byte more than the reported size, so that a content file which is too long gives a
        // longer result than expected instead of being cut to fit.
        result.content.resize(outcome.Size() + 1);
        std::size_t got = 0;
        // Uses read() and not pread() on purpose: it starts at the descriptor's current position,
        // so a content file that was handed over without being rewound would come back short or
        // empty.
        for (ssize_t n; (n = ::read(content, result.content.data() + got, result.content.size() - got)) > 0;) {
            got += static_cast<std::size_t>(n);
        }
        result.content.resize(got);
        break;
    }
    case Kind::ChooseMember:
        result.members = outcome.Members();
        result.reason = outcome.ChoiceReason();
        break;
    case Kind::Failed:
        result.reason = outcome.Reason();
        result.cancelled = outcome.Cancelled();
        EXPECT_FALSE(Contains(result.reason, path)) << "the caller names the file, not the reason";
        break;
    }
    return result;
}

// Each call writes the same file name, so only the latest input exists. Tool() uses other names,
// which lets a test pack with it and decode here in one expression.
Result DecodeBytes(const TempDir& dir, const Bytes& file, const DecodeOptions& options = {})
{
    return DecodePath(dir.write("input", file), options);
}

} // namespace

TEST(StateDecoder, DecodesEveryFormatToItsContent)
{
    TempDir dir;
    // Large enough for more than two RZIP chunks of 131072 bytes, the last of them short.
    const Bytes content = StateLike(300000, 1);
    const Bytes small = StateLike(5000, 2);
    // xz leaves the size unknown in a .lzma header and ends the stream with a marker. The zip
    // entry made from it therefore sets Flags to 2, the bit that tells a zip reader to expect that
    // marker.
    const Bytes lzma = Tool(dir, "xz --format=lzma -c", content);
    // Zip's LZMA data: version, properties size, the 5 property bytes, then
    // the stream without the 8-byte size of the .lzma header.
    const Bytes zipLzma = Concat({{9, 20, 5, 0}, Bytes(lzma.begin(), lzma.begin() + 5), Bytes(lzma.begin() + 13, lzma.end())});
    // 17 MiB of a single byte value. Packed with a chunk size of 32 MiB it makes one chunk that is
    // small in the file and large when decoded.
    const Bytes big = Bytes(17 << 20, 0x5a);

    // The layer as data, what a writer needs to pack new content alike:
    // kind, compression, the member, chunk or block, version, chunk size.
    struct Layer {
        ContainerKind kind;
        Compression packing;
        std::string name{};
        int version = 0;
        std::uint64_t chunkSize = 0;
    };
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        Bytes expected;
        std::string description;
        std::string recognized;
        Layer layer;
    };
    using K = ContainerKind;
    using C = Compression;
    // `make` is a function so that the tools run inside the loop, under the trace that names the
    // case. Where `expected` is empty, the decode must still report Decoded with no bytes and not
    // Raw. To add a format, give both texts: `description` names the layer taken off, `recognized`
    // what the file as a whole is.
    const std::vector<Case> cases = {
        {"gzip", [&] { return Tool(dir, "gzip -c -n", content); }, content, "gzip", "gzip", {K::Gzip, C::Gzip}},
        {"gzip, two members", [&] { return Concat({Tool(dir, "gzip -c", small), Tool(dir, "gzip -c", content)}); },
         Concat({small, content}), "gzip", "gzip", {K::Gzip, C::Gzip}},
        {"gzip of nothing", [&] { return Tool(dir, "gzip -c", {}); }, {}, "gzip", "gzip", {K::Gzip, C::Gzip}},
        {"zstd", [&] { return Tool(dir, "zstd -q -c", content); }, content, "zstd", "zstd", {K::Zstd, C::Zstd}},
        {"xz", [&] { return Tool(dir, "xz -c", content); }, content, "xz", "xz", {K::Xz, C::Xz}},
        {"bzip2", [&] { return Tool(dir, "bzip2 -c", content); }, content, "bzip2", "bzip2", {K::Bzip2, C::Bzip2}},
        {"lz4", [&] { return Tool(dir, "lz4 -q -c", content); }, content, "LZ4 frame", "LZ4 frame", {K::Lz4, C::Lz4}},
        {"zstd of nothing", [&] { return Tool(dir, "zstd -q -c", {}); }, {}, "zstd", "zstd", {K::Zstd, C::Zstd}},
        {"bare zlib", [&] { return Zlib(content); }, content, "zlib stream", "zlib stream", {K::Zlib, C::Zlib}},
        {"zip stored", [&] { return Zip({{"state.bin", 0, content, content}}); }, content,
         "zip member state.bin (stored)", "zip archive", {K::Zip, C::None, "state.bin"}},
        {"zip deflate", [&] { return Zip({Member("state.bin", content)}); }, content, "zip member state.bin (deflate)",
         "zip archive", {K::Zip, C::Deflate, "state.bin"}},
        {"zip bzip2", [&] { return Zip({{"state.bin", 12, content, Tool(dir, "bzip2 -c", content)}}); }, content,
         "zip member state.bin (bzip2)", "zip archive", {K::Zip, C::Bzip2, "state.bin"}},
        {"zip LZMA", [&] { return Zip({{"state.bin", 14, content, zipLzma, 2}}); }, content,
         "zip member state.bin (LZMA)", "zip archive", {K::Zip, C::Lzma, "state.bin"}},
        {"zip xz", [&] { return Zip({{"state.bin", 95, content, Tool(dir, "xz -c", content)}}); }, content,
         "zip member state.bin (xz)", "zip archive", {K::Zip, C::Xz, "state.bin"}},
        {"zip zstd", [&] { return Zip({{"eeMemory.bin", 93, content, Tool(dir, "zstd -q -c", content)}}); }, content,
         "zip member eeMemory.bin (zstd)", "zip archive", {K::Zip, C::Zstd, "eeMemory.bin"}},
        {"zip one member beside folders",
         [&] { return Zip({{"saves/", 0, {}, {}, 0, true}, Member("saves/slot1.bin", content)}); }, content,
         "zip member saves/slot1.bin (deflate)", "zip archive", {K::Zip, C::Deflate, "saves/slot1.bin"}},
        // Written to a pipe, the zip tool puts the sizes in data descriptors.
        {"zip tool from standard input", [&] { return Tool(dir, "zip -q - -", content); }, content,
         "zip member - (deflate)", "zip archive", {K::Zip, C::Deflate, "-"}},
        {"RZIP v1", [&] { return Rzip(1, 131072, content); }, content, "RetroArch RZIP v1 (zlib chunks)",
         "RetroArch RZIP v1 (zlib chunks)", {K::Rzip, C::Zlib, "", 1, 131072}},
        {"RZIP v2", [&] { return Rzip(2, 131072, content); }, content, "RetroArch RZIP v2 (zstd chunks)",
         "RetroArch RZIP v2 (zstd chunks)", {K::Rzip, C::Zstd, "", 2, 131072}},
        // A chunk too large to inflate whole takes the streaming path.
        {"RZIP v1, one chunk of 17 MiB", [&] { return Rzip(1, 32 << 20, big); }, big,
         "RetroArch RZIP v1 (zlib chunks)", "RetroArch RZIP v1 (zlib chunks)", {K::Rzip, C::Zlib, "", 1, 32 << 20}},
        {"RASTATE", [&] { return Rastate({{"ACHV", Text("abc")}, {"MEM ", content}, {"RPLY", small}}); }, content,
         "RASTATE MEM block", "RetroArch RASTATE container", {K::Rastate, C::None, "MEM "}},
        {"DUCC uncompressed", [&] { return Ducc(0, content, static_cast<std::uint32_t>(content.size())); }, content,
         "DuckStation state data (uncompressed)", "DuckStation state (DUCC)", {K::Ducc, C::None, "", 60}},
        {"DUCC zlib", [&] { return Ducc(1, Zlib(content), static_cast<std::uint32_t>(content.size())); }, content,
         "DuckStation state data (zlib)", "DuckStation state (DUCC)", {K::Ducc, C::Zlib, "", 60}},
        {"DUCC zstd", [&] { return Ducc(2, Zstd(content), static_cast<std::uint32_t>(content.size())); }, content,
         "DuckStation state data (zstd)", "DuckStation state (DUCC)", {K::Ducc, C::Zstd, "", 60}},
        {"PNG with a state", [&] { return Png(&content); }, content, "PNG gbAs chunk (zlib)",
         "PNG with an mGBA state (gbAs chunk)", {K::PngState, C::Zlib, "gbAs"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = DecodeBytes(dir, c.make());
        // A fatal check ends the whole test, so after the first file of the wrong kind the later
        // cases do not run.
        ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
        EXPECT_TRUE(result.content == c.expected) << result.content.size() << " bytes";
        EXPECT_EQ(result.description, c.description);
        EXPECT_EQ(result.recognized, c.recognized);
        // The layer carries the same text as the description, because with a single layer the
        // description of the whole decode is just that layer's.
        const DecodedLayer layer{c.layer.kind, c.description, c.layer.packing, c.layer.name, c.layer.version,
                                 c.layer.chunkSize};
        EXPECT_TRUE(result.layers == std::vector<DecodedLayer>{layer});
    }
}

TEST(StateDecoder, TakesOffLayersOneByOneUpToFour)
{
    TempDir dir;
    const Bytes content = StateLike(100000, 3);
    const Bytes gzip = Tool(dir, "gzip -c", content);

    // A stored member leaves the gzip bytes as they are, so the second layer can only be found by
    // looking at the content of the first. The arrows in the description run from the outermost
    // layer inwards.
    Result result = DecodeBytes(dir, Zip({{"state.gz", 0, gzip, gzip}}));
    ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
    EXPECT_TRUE(result.content == content);
    EXPECT_EQ(result.description, "zip member state.gz (stored) → gzip");

    result = DecodeBytes(dir, Rzip(1, 131072, Rastate({{"MEM ", content}})));
    ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
    EXPECT_TRUE(result.content == content);
    EXPECT_EQ(result.description, "RetroArch RZIP v1 (zlib chunks) → RASTATE MEM block");

    result = DecodeBytes(dir, Zip({{"eeMemory.bin", 93, Rastate({{"MEM ", content}}),
                                    Zstd(Rastate({{"MEM ", content}}))}}));
    ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
    EXPECT_EQ(result.description, "zip member eeMemory.bin (zstd) → RASTATE MEM block");
    EXPECT_TRUE(result.layers == (std::vector<DecodedLayer>{
                                     {ContainerKind::Zip, "zip member eeMemory.bin (zstd)", Compression::Zstd, "eeMemory.bin"},
                                     {ContainerKind::Rastate, "RASTATE MEM block", Compression::None, "MEM "}}));

    // gzip in xz in zstd in gzip: four layers come off; a fifth is refused.
    const Bytes four = Tool(dir, "gzip -c", Tool(dir, "zstd -q -c", Tool(dir, "xz -c", gzip)));
    result = DecodeBytes(dir, four);
    ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
    EXPECT_TRUE(result.content == content);
    EXPECT_EQ(result.description, "gzip → zstd → xz → gzip");

    // bzip2 around the four makes five. The first four to come off are bzip2, gzip, zstd and xz,
    // so it is the innermost gzip that stays and is named in the reason.
    result = DecodeBytes(dir, Tool(dir, "bzip2 -c", four));
    ASSERT_EQ(result.kind, Kind::Failed);
    EXPECT_EQ(result.reason, "inside bzip2 → gzip → zstd → xz: the content is still packed (gzip) after 4 layers, "
                             "the most that are taken off");

    // Content that merely starts like a zlib stream is no fifth layer.
    Bytes zlibLike = {0x78, 0x9c};
    zlibLike.insert(zlibLike.end(), content.begin(), content.end());
    result = DecodeBytes(dir, Tool(dir, "gzip -c", Tool(dir, "zstd -q -c", Tool(dir, "xz -c", Tool(dir, "gzip -c", zlibLike)))));
    ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
    EXPECT_TRUE(result.content == zlibLike);
    EXPECT_EQ(result.layers.size(), 4u);
}

TEST(StateDecoder, RealEmulatorStates)
{
    // The folder comes in as a macro that the build has to define, and the file names in it follow
    // the pattern used below.
    const std::string folder = MARVEK_REAL_STATES;
    for (const char* n : {"1", "2"}) {
        SCOPED_TRACE(n);
        const Result png = DecodePath(folder + "/mgba-" + n + ".png");
        ASSERT_EQ(png.kind, Kind::Decoded) << png.reason;
        EXPECT_EQ(png.description, "PNG gbAs chunk (zlib)");
        const std::string raw = TempDir::read(folder + "/mgba-" + n + ".raw");
        // Fatal, so that a missing or truncated sample stops the test here instead of being
        // compared as if it were the right content.
        ASSERT_EQ(raw.size(), 397312u);
        EXPECT_TRUE(png.content == Bytes(raw.begin(), raw.end()));
        // The same state without its PNG must not be taken for any packed format.
        EXPECT_EQ(DecodePath(folder + "/mgba-" + n + ".raw").kind, Kind::Raw);

        const Result rzip = DecodePath(folder + "/ra-rzip-" + n + ".state");
        ASSERT_EQ(rzip.kind, Kind::Decoded) << rzip.reason;
        EXPECT_EQ(rzip.recognized, "RetroArch RZIP v1 (zlib chunks)");
        EXPECT_EQ(rzip.description, "RetroArch RZIP v1 (zlib chunks) → RASTATE MEM block");
        // Also guards the next line, which takes the first four bytes and needs at least that
        // many. Those four bytes show that the content starts with the state itself and not with
        // the RASTATE header or the block's id and length.
        ASSERT_EQ(rzip.content.size(), 528448u);
        EXPECT_EQ(Bytes(rzip.content.begin(), rzip.content.begin() + 4), (Bytes{0x07, 0x00, 0x00, 0x01}));
    }
}

TEST(StateDecoder, OtherFilesAreRaw)
{
    TempDir dir;
    const Bytes noise = StateLike(20000, 4);
    // Small enough that the recognition's first few KiB hold all of it.
    const Bytes stream = Zlib(StateLike(2000, 4));
    Bytes fakeZlib = {0x78, 0x9c};
    fakeZlib.insert(fakeZlib.end(), noise.begin(), noise.end());
    // Raw means that nothing was recognized, so `recognized` must be empty too. A bare zlib stream
    // has only a two-byte header to go by, so it counts as packed only when the stream is whole
    // and ends with the file; cut short or followed by more bytes it is Raw, where a cut gzip file
    // would be Failed. Two bytes of gzip magic without a header are not enough either.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"noise", noise},
        {"text", Text("#!s9xsnp:0011 not packed\n")},
        {"PNG without a state", Png(nullptr)},
        {"78 9C and no stream", fakeZlib},
        {"zlib stream cut short", Bytes(stream.begin(), stream.end() - 10)},
        {"zlib stream with bytes after it", Concat({stream, Text("tail")})},
        {"gzip magic alone", {0x1f, 0x8b}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const Result result = DecodeBytes(dir, bytes);
        EXPECT_EQ(result.kind, Kind::Raw) << result.reason << result.description;
        EXPECT_EQ(result.recognized, "");
    }
}

TEST(StateDecoder, DamageGivesTheReason)
{
    TempDir dir;
    const Bytes content = StateLike(300000, 5);
    Bytes zstd = Tool(dir, "zstd -q -c", content);
    // Flips bits in the middle of the frame. The text after the colon in the expected reason is
    // left open, since it comes from the library.
    zstd[zstd.size() / 2] ^= 0x55;
    Bytes gzip = Tool(dir, "gzip -c", content);
    gzip[gzip.size() - 8] ^= 0x01; // the CRC-32 in the trailer
    const Bytes xz = Tool(dir, "xz -c", content);
    const Bytes rzip = Rzip(1, 131072, content);
    const Bytes rastate = Rastate({{"MEM ", content}});
    Bytes zip = Zip({Member("a.bin", content)});
    // The local header takes 30 bytes and the name a.bin 5, so the packed data starts at 35 and
    // byte 100 lies inside the deflate stream. The headers stay intact and the archive still
    // opens.
    zip[100] ^= 0xff;
    Bytes png = Png(&content);
    // IEND takes the last 12 bytes and the gbAs CRC the 4 before it, so this byte is in the
    // checksum that ends the zlib data. The expected reason names the chunk's CRC, so that check
    // has to come before any complaint from zlib.
    png[png.size() - 20] ^= 0x01;
    // The one-pixel PNG: IHDR at 8, IDAT at 33, then gbAs and IEND.
    const Bytes whole = Png(&content);
    // IDAT starts at 33 and adds 12 bytes for length, type and CRC to its data. The result is the
    // end of IDAT and, at the same time, the offset of the gbAs chunk; `idatEnd - 1` is the last
    // byte of the IDAT CRC.
    const std::size_t idatEnd = 33 + 12 + Zlib({0, 0x80}).size();
    const auto flipped = [&whole](std::size_t at) {
        Bytes bytes = whole;
        bytes[at] ^= 0x01;
        return bytes;
    };
    // `end` is the number of bytes kept. Taking 12 off removes exactly IEND, 30 also removes the
    // last 18 bytes of gbAs, and keeping 40 leaves 7 of the 8 bytes of IDAT's length and type,
    // which is why that reason cannot name the chunk.
    const auto cut = [&whole](std::size_t end) { return Bytes(whole.begin(), whole.begin() + end); };
    // The chunk size is stored at offset 8, least significant byte first, so only byte 10 really
    // changes, from 02 to 01. The first chunk still unpacks to 131072 bytes, twice what the header
    // now allows.
    Bytes oversized = Rzip(1, 131072, content);
    oversized[8] = 0x00; // chunk size 131072 -> 65536
    oversized[9] = 0x00;
    oversized[10] = 0x01;

    // The third value is a part of the reason, not always all of it. For RZIP and DUCC the
    // header's numbers are set against the real data in both directions, so a decoder must neither
    // stop quietly at the promised size nor accept less than it.
    const std::vector<std::tuple<const char*, Bytes, std::string>> cases = {
        {"zstd", zstd, "the zstd data is damaged: "},
        {"gzip CRC", gzip, "the gzip data is damaged: incorrect data check"},
        {"gzip cut short", Bytes(gzip.begin(), gzip.begin() + 1000), "the gzip data is cut short"},
        {"xz cut short", Bytes(xz.begin(), xz.begin() + 2000), "the xz data is cut short"},
        {"RZIP cut short", Bytes(rzip.begin(), rzip.begin() + 100), "the RZIP chunk at offset 20 is cut short"},
        {"RZIP missing chunks", Rzip(1, 131072, content, 500000),
         "the RZIP data is cut short: its chunks hold 300000 bytes of the 500000 bytes its header gives"},
        {"RZIP total too small", Rzip(1, 131072, content, 1000), "the RZIP chunks hold 300000 bytes, more than the 1000 bytes its header gives"},
        {"RZIP chunk larger than the chunk size", oversized,
         "the RZIP chunk at offset 20 decodes to more than the chunk size of 64 KiB"},
        {"RZIP version 3", Concat({Text("#RZIPv\x03#"), Bytes(12, 0)}), "RZIP version 3 is not supported"},
        {"RASTATE without MEM", Rastate({{"ACHV", Text("x")}}), "the RASTATE container holds no MEM block"},
        {"RASTATE block cut short", Bytes(rastate.begin(), rastate.begin() + 5000),
         "the RASTATE block at offset 8 is cut short"},
        {"DUCC data past the end", Ducc(2, Zstd(content), 300000, 256, 1 << 20),
         "the DUCC header (version 60) puts 1 MiB of data at offset 256, outside the file of "},
        {"DUCC offset past the end", Ducc(0, content, 300000, 1 << 30), "outside the file"},
        {"DUCC wrong decoded size", Ducc(2, Zstd(content), 299999),
         "the DUCC state's data decodes to more than the 299999 bytes its header gives"},
        {"DUCC unknown compression", Ducc(7, content, 300000), "gives an unknown compression type 7"},
        {"zip member damaged", zip, "the zip member a.bin is damaged: "},
        {"PNG state chunk CRC", png, "the PNG's gbAs chunk is damaged (its CRC does not match)"},
        {"PNG IHDR CRC", flipped(29), "the PNG's IHDR chunk is damaged (its CRC does not match)"},
        {"PNG IDAT CRC", flipped(idatEnd - 1), "the PNG's IDAT chunk is damaged (its CRC does not match)"},
        {"PNG IEND CRC", flipped(whole.size() - 1), "the PNG's IEND chunk is damaged (its CRC does not match)"},
        {"PNG cut in its state chunk", cut(whole.size() - 30),
         "the PNG is cut short: the file ends inside its gbAs chunk at offset " + std::to_string(idatEnd)},
        {"PNG cut in a chunk's header", cut(40), "the PNG is cut short: the file ends inside the chunk at offset 33"},
        {"PNG cut before its state chunk", cut(50),
         "the PNG is cut short: the file ends inside its IDAT chunk at offset 33"},
        {"PNG cut before IEND", cut(whole.size() - 12),
         "the PNG is cut short: the file ends at offset " + std::to_string(whole.size() - 12) +
             ", before its IEND chunk"},
        {"nested", Tool(dir, "gzip -c", Bytes(rzip.begin(), rzip.begin() + 100)),
         "inside gzip: the RZIP chunk at offset 20 is cut short"},
    };
    for (const auto& [name, bytes, reason] : cases) {
        SCOPED_TRACE(name);
        const Result result = DecodeBytes(dir, bytes);
        ASSERT_EQ(result.kind, Kind::Failed) << result.description;
        EXPECT_TRUE(Contains(result.reason, reason)) << result.reason;
        // Damage and a cancelled decode both end as Failed; this flag is what tells them apart.
        EXPECT_FALSE(result.cancelled);
    }
}

TEST(StateDecoder, StreamsInARowDecodeAndStrayBytesAfterThemAreRefused)
{
    TempDir dir;
    const Bytes one = StateLike(200000, 10);
    const Bytes two = StateLike(3000, 11);
    const Bytes garbage = Text("garbage");
    // A zero-sized skippable LZ4 frame (magic 0x184D2A50).
    const Bytes skippable = {0x50, 0x2a, 0x4d, 0x18, 0, 0, 0, 0};
    // `text` is separate from `name` because the reasons say "LZ4 frame" where the tool is called
    // lz4.
    struct Format {
        const char* name;
        const char* tool;
        std::string text; // as the reasons name it
    };
    for (const Format& f : std::vector<Format>{{"gzip", "gzip -c -n", "gzip"},
                                               {"zstd", "zstd -q -c", "zstd"},
                                               {"xz", "xz -c", "xz"},
                                               {"bzip2", "bzip2 -c", "bzip2"},
                                               {"lz4", "lz4 -q -c", "LZ4 frame"}}) {
        SCOPED_TRACE(f.name);
        const Bytes first = Tool(dir, f.tool, one);
        const Bytes both = Concat({first, Tool(dir, f.tool, two)});
        // Streams in a row are one content, as the tools decode them.
        Result result = DecodeBytes(dir, both);
        ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
        EXPECT_TRUE(result.content == Concat({one, two}));

        // Anything else after the last stream is refused where it starts.
        const std::string at = std::to_string(first.size());
        // The offset is where the first byte that belongs to no stream lies, so with two good
        // streams it is the length of both. A single byte has its own wording, "byte follows".
        // Three zeros are refused for xz as well, since its padding comes in groups of four.
        const std::vector<std::pair<Bytes, std::string>> strays = {
            {Concat({first, garbage}), "7 stray bytes follow the " + f.text + " data at offset " + at},
            {Concat({first, Bytes(3, 0)}), "3 stray bytes follow the " + f.text + " data at offset " + at},
            {Concat({first, Text("x")}), "1 stray byte follows the " + f.text + " data at offset " + at},
            {Concat({both, garbage}),
             "7 stray bytes follow the " + f.text + " data at offset " + std::to_string(both.size())},
        };
        for (const auto& [bytes, reason] : strays) {
            result = DecodeBytes(dir, bytes);
            ASSERT_EQ(result.kind, Kind::Failed) << result.description;
            EXPECT_EQ(result.reason, reason);
        }
    }
    // What the formats allow after a stream: xz's padding of zeros, four at
    // a time, and LZ4's skippable frames.
    const Bytes xz = Tool(dir, "xz -c", one);
    Result result = DecodeBytes(dir, Concat({xz, Bytes(8, 0)}));
    ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
    EXPECT_TRUE(result.content == one);
    // Of the six zeros the first four are valid padding, so the stray bytes are the last two and
    // begin 4 bytes after the stream.
    result = DecodeBytes(dir, Concat({xz, Bytes(6, 0)}));
    EXPECT_EQ(result.reason, "2 stray bytes follow the xz data at offset " + std::to_string(xz.size() + 4));
    // The skippable frame must add nothing to the content and must not end the row of streams: the
    // frame behind it still has to be decoded.
    result = DecodeBytes(dir, Concat({Tool(dir, "lz4 -q -c", one), skippable, Tool(dir, "lz4 -q -c", two)}));
    ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
    EXPECT_TRUE(result.content == Concat({one, two}));
    // Inside another layer the offset is the stream's own.
    const Bytes gzip = Concat({Tool(dir, "gzip -c -n", one), garbage});
    result = DecodeBytes(dir, Zip({{"state.gz", 0, gzip, gzip}}));
    EXPECT_EQ(result.reason, "inside zip member state.gz (stored): 7 stray bytes follow the gzip data at offset " +
                                 std::to_string(gzip.size() - garbage.size()));
}

TEST(StateDecoder, ZipWithSeveralMembers)
{
    TempDir dir;
    // Both contents are shorter than the first 512-byte run and so are all zeros. They differ only
    // in length, which is enough to show which member was decoded.
    const Bytes one = StateLike(123, 6);
    const Bytes two = StateLike(4, 7);
    const std::string path = dir.write(
        "states.zip", Zip({{"slots/", 0, {}, {}, 0, true}, Member("slots/a.bin", one), Member("b.bin", two)}));

    Result result = DecodePath(path);
    ASSERT_EQ(result.kind, Kind::ChooseMember);
    // The folder entry is not offered, and the members come in the order of the archive with their
    // unpacked sizes.
    EXPECT_EQ(result.members, (std::vector<marvek::ArchiveMember>{{"slots/a.bin", 123}, {"b.bin", 4}}));
    EXPECT_EQ(result.reason, "the zip archive holds several members: slots/a.bin (123 bytes), b.bin (4 bytes)");

    DecodeOptions options;
    options.Member = "b.bin";
    result = DecodePath(path, options);
    ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
    EXPECT_TRUE(result.content == two);
    EXPECT_EQ(result.description, "zip member b.bin (deflate)");

    options.Member = "c.bin";
    result = DecodePath(path, options);
    ASSERT_EQ(result.kind, Kind::Failed);
    EXPECT_EQ(result.reason, "the zip archive holds no member c.bin; it holds slots/a.bin (123 bytes), b.bin (4 bytes)");

    // With one member the name asked for does not matter.
    result = DecodePath(dir.write("one.zip", Zip({Member("a.bin", one)})), options);
    ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
    EXPECT_TRUE(result.content == one);

    result = DecodePath(dir.write("folders.zip", Zip({{"slots/", 0, {}, {}, 0, true}})));
    ASSERT_EQ(result.kind, Kind::Failed);
    EXPECT_EQ(result.reason, "the zip archive holds no file");
}

TEST(StateDecoder, LimitStopsDecompressionBombs)
{
    TempDir dir;
    const Bytes zeros(1 << 20, 0);
    // Exactly as large as the limit set below. The limit is inclusive: 65536 bytes must still
    // decode, and only content beyond them is refused.
    const Bytes exact(64 << 10, 0);
    // Each maker packs what it is given, so that the same format is tried once over the limit and
    // once exactly at it. The RZIP with a total of 1 gets past a check of the header's size, so
    // there the limit has to stop the chunk itself while it unpacks to 1 MiB.
    const std::vector<std::pair<const char*, std::function<Bytes(const Bytes&)>>> makers = {
        {"gzip", [&](const Bytes& b) { return Tool(dir, "gzip -c", b); }},
        {"zstd", [&](const Bytes& b) { return Tool(dir, "zstd -q -c", b); }},
        {"xz", [&](const Bytes& b) { return Tool(dir, "xz -c", b); }},
        {"bare zlib", [&](const Bytes& b) { return Zlib(b); }},
        {"zip", [&](const Bytes& b) { return Zip({Member("a.bin", b)}); }},
        // The header's size is checked first; then the chunks themselves.
        {"RZIP", [&](const Bytes& b) { return Rzip(1, 131072, b); }},
        {"RZIP with a small total", [&](const Bytes& b) { return Rzip(2, 1 << 20, b, 1); }},
        {"RASTATE", [&](const Bytes& b) { return Rastate({{"MEM ", b}}); }},
        {"DUCC", [&](const Bytes& b) { return Ducc(2, Zstd(b), static_cast<std::uint32_t>(b.size())); }},
        {"PNG", [&](const Bytes& b) { return Png(&b); }},
    };
    DecodeOptions options;
    options.Limit = 64 << 10;
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        Result result = DecodeBytes(dir, make(zeros), options);
        ASSERT_EQ(result.kind, Kind::Failed) << result.description;
        EXPECT_TRUE(Contains(result.reason, "the decoded content exceeds the limit of 64 KiB")) << result.reason;
        // That file claims 1 byte in its header, so 64 KiB of content would fail for the mismatch
        // even though the limit allows it.
        if (std::string(name) != "RZIP with a small total") {
            result = DecodeBytes(dir, make(exact), options);
            ASSERT_EQ(result.kind, Kind::Decoded) << result.reason;
            EXPECT_EQ(result.content.size(), exact.size());
        }
    }
    EXPECT_EQ(DecodeOptions().Limit, 4294967296ull);
    options.Limit = DecodeOptions().Limit;
    // A header that promises 5 GiB with no chunk behind it. The reason has to be the limit and not
    // the missing chunks, so the promised size is checked before any chunk is read.
    const std::string bomb = dir.write("bomb.rzip", Rzip(1, 131072, {}, std::int64_t{5} << 30));
    EXPECT_EQ(DecodePath(bomb, options).reason, "the decoded content exceeds the limit of 4 GiB");
}

// Whether an open file lies in memory (a memfd) rather than on disk.
bool InMemory(int fd)
{
    char target[256] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
    // readlink adds no terminating zero, so the string is built from the returned length. rfind
    // with position 0 can match only at the start and so serves as a test for the prefix.
    return size > 0 && std::string(target, static_cast<std::size_t>(size)).rfind("/memfd:", 0) == 0;
}

TEST(StateDecoder, ContentBeyondTheMemoryBudgetGoesToDisk)
{
    TempDir dir;
    const Bytes small = StateLike(100000, 12);
    // Larger than the whole budget of 256 KiB (262144 bytes) set below, so it can never be held in
    // memory. Two of the small ones, 200000 bytes, fit together.
    const Bytes large = StateLike(300000, 13);
    // Sizes known before decoding (gzip's one-call path, RZIP, zip) and
    // streams whose size shows only at their end (zstd from a pipe, bzip2),
    // and a layer inside another, whose outer content is let go.
    const std::vector<std::pair<const char*, std::function<Bytes(const Bytes&)>>> makers = {
        {"gzip", [&](const Bytes& b) { return Tool(dir, "gzip -c", b); }},
        {"zstd without a content size", [&](const Bytes& b) { return Tool(dir, "cat | zstd -q -c", b); }},
        {"bzip2", [&](const Bytes& b) { return Tool(dir, "bzip2 -c", b); }},
        {"RZIP", [&](const Bytes& b) { return Rzip(2, 65536, b); }},
        {"gzip in zip", [&](const Bytes& b) {
             const Bytes gzip = Tool(dir, "gzip -c", b);
             return Zip({{"state.gz", 0, gzip, gzip}});
         }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        // A new budget for each format, declared before the outcomes that draw on it. They are
        // destroyed in reverse order, so the budget is still there when the last content gives its
        // share back.
        marvek::MemoryBudget budget(256 << 10);
        DecodeOptions options;
        options.Budget = &budget;
        const std::string one = dir.write("one", make(small));
        const std::string two = dir.write("two", make(small));
        const std::string three = dir.write("three", make(large));
        const auto decode = [&](const std::string& path) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            DecodeOutcome outcome = StateDecoder::Decode(fd, options);
            ::close(fd);
            return outcome;
        };
        const auto holds = [](DecodeOutcome& outcome, const Bytes& expected) {
            EXPECT_EQ(outcome.GetKind(), Kind::Decoded) << outcome.Reason();
            // Asks for one byte more than expected, so a content file that is too long fails the
            // count below. pread names its offset and leaves the descriptor's position alone.
            Bytes content(expected.size() + 1);
            EXPECT_EQ(::pread(outcome.Content().Get(), content.data(), content.size(), 0),
                      static_cast<ssize_t>(expected.size()));
            content.resize(expected.size());
            return content == expected;
        };
        {
            // The budget holds the first file's content; the second's goes
            // to disk when it would take the total past 256 KiB.
            DecodeOutcome first = decode(one);
            EXPECT_TRUE(holds(first, small));
            EXPECT_TRUE(InMemory(first.Content().Get()));
            // The count must match the final content exactly. For gzip in zip this shows that the
            // share of the outer layer's content has been returned by the time Decode is done.
            EXPECT_EQ(budget.Held(), small.size());
            DecodeOutcome second = decode(two);
            EXPECT_TRUE(holds(second, small));
            // Both contents are alive here and together hold 200000 of the 262144 bytes, so the
            // second one still lies in memory.
            EXPECT_TRUE(InMemory(second.Content().Get()));
            EXPECT_EQ(budget.Held(), 2 * small.size());
            DecodeOutcome third = decode(three);
            EXPECT_TRUE(holds(third, large));
            EXPECT_FALSE(InMemory(third.Content().Get())) << "past the budget, in memory";
            // 300000 more bytes do not fit in the remaining 62144, so the third content goes to
            // disk. The total must be unchanged: a content on disk may not keep a share, even if
            // part of it was in memory before it grew too large.
            EXPECT_EQ(budget.Held(), 2 * small.size());
        }
        // Each content gives its share back when it goes.
        EXPECT_EQ(budget.Held(), 0u);
        // Now the budget is empty, yet 300000 bytes are still more than all of it. The choice
        // depends on the content's size and not only on what others hold.
        DecodeOutcome alone = decode(three);
        EXPECT_TRUE(holds(alone, large));
        EXPECT_FALSE(InMemory(alone.Content().Get()));
        EXPECT_EQ(budget.Held(), 0u);
    }
}

TEST(StateDecoder, CancelStopsDecoding)
{
    TempDir dir;
    const Bytes content = StateLike(300000, 8);
    // Set before the decoding starts, so the result does not depend on timing and no second thread
    // is needed.
    std::atomic<bool> cancel{true};
    DecodeOptions options;
    options.Cancel = &cancel;
    for (const Bytes& file : {Tool(dir, "gzip -c", content), Rzip(2, 131072, content), Zip({Member("a", content)})}) {
        const Result result = DecodeBytes(dir, file, options);
        ASSERT_EQ(result.kind, Kind::Failed);
        EXPECT_TRUE(result.cancelled);
        // The reason is the same for each format and names no layer.
        EXPECT_EQ(result.reason, "the decoding was cancelled");
    }
    // The options still point at the same flag, so clearing it is all it takes for the next decode
    // to run to its end.
    cancel = false;
    EXPECT_EQ(DecodeBytes(dir, Rzip(2, 131072, content), options).kind, Kind::Decoded);
}

TEST(StateDecoder, InputIsOnlyRead)
{
    TempDir dir;
    const Bytes content = StateLike(300000, 9);
    // The zip with two members is there for its different path: it ends with the question which
    // member to take, which is why the check below asks only that the kind is not Failed.
    const std::vector<Bytes> files = {Tool(dir, "gzip -c", content), Tool(dir, "xz -c", content),
                                      Zip({Member("a", content), Member("b", content)}), Rzip(1, 131072, content),
                                      Png(&content), Zlib(content), Ducc(1, Zlib(content), 300000)};
    int index = 0;
    for (const Bytes& file : files) {
        SCOPED_TRACE(index);
        // A new name each time, because the file before it has been made read-only and could not
        // be written over by an ordinary user.
        const std::string path = dir.write("input" + std::to_string(index++), file);
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // An offset other than 0 exposes both a read that moves the position and one that rewinds
        // the file afterwards.
        ASSERT_EQ(::lseek(fd, 7, SEEK_SET), 7);
        (void)StateDecoder::RecognizeFormat(fd);
        const DecodeOutcome outcome = StateDecoder::Decode(fd, DecodeOptions{});
        EXPECT_NE(outcome.GetKind(), Kind::Failed) << outcome.Reason();
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 7) << "the caller's file offset moved";
        ::close(fd);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        // The nanoseconds catch a file that was rewritten with the same bytes within the same
        // second.
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mode, before.st_mode);
        const std::string now = TempDir::read(path);
        EXPECT_TRUE(Bytes(now.begin(), now.end()) == file);
    }
}

namespace {

// Every byte a reader of an opened state's content gets.
Bytes ReadAll(marvek::OpenedState& state)
{
    Bytes bytes(static_cast<std::size_t>(state.Size()));
    std::string error;
    std::int64_t got = -1;
    if (state.GetKind() == marvek::OpenedState::Kind::Streamed) {
        got = state.Stream()->ReadAt(0, bytes.data(), bytes.size(), error);
    } else {
        got = state.Content().ReadAt(0, bytes.data(), bytes.size());
    }
    EXPECT_EQ(got, static_cast<std::int64_t>(bytes.size())) << error;
    return bytes;
}

} // namespace

// One opener for every reader: what the file is, what its content is and
// which containers it came out of, as data.
TEST(OpenedState, OpensOnceIntoContentAndLayers)
{
    using OKind = marvek::OpenedState::Kind;
    TempDir dir;
    const Bytes state = StateLike(300000, 11);
    const Bytes zip = Zip({Member("a.bin", state), Member("b.bin", Text("b"))});
    Bytes damaged = Zstd(state);
    // Half a frame still starts with the zstd magic, so opening the file and naming its format
    // succeed. The damage shows only when it is decoded.
    damaged.resize(damaged.size() / 2);
    // `stream` chooses between DecodeOrStream and Decode. Asking for a stream is no promise of
    // one: of the rows that ask, only zstd ends as Streamed, while the PNG is decoded whole and
    // the raw file stays Raw. The zip of several and the damaged file have a format but no
    // innermost container, since nothing was taken off them.
    struct Case {
        const char* name;
        Bytes file;
        bool stream;
        OKind kind;
        std::optional<ContainerKind> innermost;
        std::string readAs;
        std::string format;
    } cases[] = {
        {"raw", state, true, OKind::Raw, std::nullopt, "", ""},
        {"zstd whole", Zstd(state), false, OKind::Decoded, ContainerKind::Zstd, "zstd", "zstd"},
        {"zstd streamed", Zstd(state), true, OKind::Streamed, ContainerKind::Zstd, "zstd", "zstd"},
        {"png", Png(&state), true, OKind::Decoded, ContainerKind::PngState, "PNG gbAs chunk (zlib)",
         "PNG with an mGBA state (gbAs chunk)"},
        {"zip of several", zip, true, OKind::ChooseMember, std::nullopt, "", "zip archive"},
        {"damaged", damaged, false, OKind::Failed, std::nullopt, "", "zstd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        marvek::OpenedState opened;
        // The case's name doubles as the file's name. The check after the loop opens "zip of
        // several" again by it, so renaming that case breaks the check.
        ASSERT_TRUE(opened.Open(dir.write(c.name, c.file))) << opened.Error();
        ASSERT_TRUE(opened.Stamp().has_value());
        EXPECT_EQ(opened.FileSize(), c.file.size());
        EXPECT_EQ(opened.Format(), c.format);
        // The damaged file and the zip of several also have to return true here. The return value
        // therefore does not say that there is content to read; the kind does.
        ASSERT_TRUE(c.stream ? opened.DecodeOrStream({}) : opened.Decode({}));
        ASSERT_EQ(opened.GetKind(), c.kind) << opened.Outcome().Reason();
        EXPECT_EQ(opened.Innermost(), c.innermost);
        EXPECT_EQ(opened.ReadAs(), c.readAs);
        if (c.kind == OKind::Raw || c.kind == OKind::Decoded || c.kind == OKind::Streamed) {
            EXPECT_TRUE(ReadAll(opened) == state);
        }
    }
    marvek::OpenedState opened;
    ASSERT_TRUE(opened.Open(dir.file("zip of several")));
    ASSERT_TRUE(opened.Decode({}));
    EXPECT_EQ(opened.Outcome().Members(), (std::vector<marvek::ArchiveMember>{{"a.bin", 300000}, {"b.bin", 1}}));
    // The same object held an open file a moment ago. A failed Open must still return false and
    // leave a message behind.
    EXPECT_FALSE(opened.Open(dir.file("missing")));
    EXPECT_FALSE(opened.Error().empty());
}

// The checksums a watch compares with are those of the packed file as it
// was before it was decoded; a file read as it is is left to the scan.
TEST(OpenedState, RecordsThePackedFileBeforeDecodingIt)
{
    TempDir dir;
    const Bytes state = StateLike(5000, 12);
    for (const bool packed : {true, false}) {
        SCOPED_TRACE(packed ? "packed" : "raw");
        const std::string path = dir.write("state", packed ? Zstd(state) : state);
        marvek::OpenedState opened;
        marvek::RangeChecksums sums;
        ASSERT_TRUE(opened.Open(path));
        // `sums` is filled along the way for a packed file only. For a raw one it stays without
        // ranges, and the checks below show that it then matches any content.
        ASSERT_TRUE(opened.Decode({}, &sums));
        EXPECT_TRUE(sums.Matches(opened.File().Descriptor()));
        // The same length, other bytes.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Writes through a second descriptor into the same file, so `opened` sees the change
        // through its own. In the raw state bytes 8 and 9 are zeros, so the two letters do change
        // it; the length stays the same, so only the content can give the change away.
        ASSERT_EQ(::pwrite(fd, "XY", 2, 8), 2);
        ::close(fd);
        // After the change the packed file must no longer match, while the raw one still does, as
        // nothing was recorded for it.
        EXPECT_EQ(sums.Matches(opened.File().Descriptor()), !packed);
    }
}

// A state opened on an input held open already reads the file that input
// holds, not the one its name now stands for; only a content that streams
// starts a stream, and a state whose stream was refused can still be
// decoded whole.
TEST(OpenedState, OpensTheFileAnInputHolds)
{
    using OKind = marvek::OpenedState::Kind;
    TempDir dir;
    const Bytes state = StateLike(200000, 13);
    // `streams` is what StartStream should answer, `whole` the kind that Decode should give when
    // the stream is refused.
    const struct {
        const char* name;
        Bytes file;
        bool streams;
        OKind whole;
    } cases[] = {
        {"zstd", Zstd(state), true, OKind::Decoded},
        {"png", Png(&state), false, OKind::Decoded},
        {"raw", state, false, OKind::Raw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.file);
        marvek::InputFile input;
        ASSERT_TRUE(input.Open(path, false)) << input.Error();
        // The name now stands for another file.
        ASSERT_EQ(::rename(dir.write("other", Text("other")).c_str(), path.c_str()), 0);
        marvek::OpenedState streamed;
        ASSERT_TRUE(streamed.OpenSameAs(input)) << streamed.Error();
        ASSERT_EQ(streamed.StartStream({}), c.streams);
        if (c.streams) {
            // The stream reads a descriptor of its own.
            input.Close();
            EXPECT_EQ(streamed.GetKind(), OKind::Streamed);
            EXPECT_TRUE(ReadAll(streamed) == state);
            continue;
        }
        // A refused stream must leave the state undecided and not Failed, so that the same object
        // can still be decoded without being opened again.
        EXPECT_EQ(streamed.GetKind(), OKind::Closed);
        ASSERT_TRUE(streamed.Decode({}));
        ASSERT_EQ(streamed.GetKind(), c.whole) << streamed.Outcome().Reason();
        EXPECT_TRUE(ReadAll(streamed) == state);
    }
    marvek::OpenedState opened;
    // An input that was never opened has no file to share, so this must fail with a message. Only
    // the start of that message is compared.
    EXPECT_FALSE(opened.OpenSameAs(marvek::InputFile()));
    EXPECT_EQ(opened.Error().rfind("cannot read the file: ", 0), 0u) << opened.Error();
}
