/*
 * Tells which container format a file has from its first bytes and names that format for the user.
 * Identify and IdentifyForDisplay both read the head and pass it to Classify, which returns the
 * first signature that matches. IdentifyForDisplay then also test-inflates a zlib candidate,
 * because a zlib header is too short to prove anything. Describe turns the finding into text.
 */
#include "decode/format_probe.h"

#include "decode/formats/bare_zlib_reader.h"
#include "decode/formats/png_state_reader.h"
#include "io/posix_io.h"
#include "decode/formats/rzip_reader.h"
#include "decode/streams/stream_reader.h"

#include <zlib.h>

#include <cstring>
#include <vector>

namespace marvek {

namespace {

constexpr std::size_t HeadSize = 4096;

// The length is passed explicitly because a magic may contain a zero byte, as the xz one does,
// where strlen would stop early.
bool StartsWith(const std::vector<unsigned char>& head, const char* magic, std::size_t length)
{
    return head.size() >= length && std::memcmp(head.data(), magic, length) == 0;
}

std::vector<unsigned char> ReadHead(int fd)
{
    std::vector<unsigned char> head(HeadSize);
    const std::int64_t got = ReadFullAt(fd, 0, head.data(), head.size());
    // Cut to what was read, so the size checks in Classify also protect against short and
    // unreadable files.
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return head;
}

FormatProbe::Finding Classify(int fd, std::uint64_t size, const std::vector<unsigned char>& head)
{
    using Format = FormatProbe::Format;
    if (StartsWith(head, "\x1f\x8b\x08", 3)) {
        return {Format::Gzip};
    }
    if (StartsWith(head, "\x28\xb5\x2f\xfd", 4)) {
        return {Format::Zstd};
    }
    // The literal is split because "\xfd7" would be read as one longer hex escape.
    if (StartsWith(head, "\xfd" "7zXZ\0", 6)) {
        return {Format::Xz};
    }
    // "BZh", the block size digit, then a block or the end of the stream.
    if (head.size() >= 10 && StartsWith(head, "BZh", 3) && head[3] >= '1' && head[3] <= '9' &&
        (std::memcmp(head.data() + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
         std::memcmp(head.data() + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0)) {
        return {Format::Bzip2};
    }
    if (StartsWith(head, "\x04\x22\x4d\x18", 4)) {
        return {Format::Lz4};
    }
    // A local file header, or the end record of an empty archive.
    if (StartsWith(head, "PK\x03\x04", 4) || StartsWith(head, "PK\x05\x06", 4)) {
        return {Format::Zip};
    }
    // The byte between "#RZIPv" and the closing '#' can have any value and is returned as the
    // version, which Describe passes to RzipReader::Name.
    if (head.size() >= 8 && StartsWith(head, "#RZIPv", 6) && head[7] == '#') {
        return {Format::Rzip, head[6]};
    }
    if (StartsWith(head, "RASTATE", 7) && head.size() >= 8) {
        return {Format::Rastate};
    }
    if (StartsWith(head, "DUCC", 4)) {
        return {Format::Ducc};
    }
    if (StartsWith(head, "FCSX", 4)) {
        return {Format::Fcsx};
    }
    // The signature alone would claim ordinary pictures, so the file must also hold a state chunk.
    if (StartsWith(head, "\x89PNG\r\n\x1a\n", 8)) {
        return PngStateReader::FindStateChunk(fd, size) ? FormatProbe::Finding{Format::PngState}
                                                        : FormatProbe::Finding{};
    }
    // Tested last, since two bytes match by chance far more easily than the longer signatures
    // above.
    if (head.size() >= 2 && BareZlibReader::ValidHeader(head.data())) {
        return {Format::Zlib};
    }
    return {};
}

// Whether the bytes read so far could be the start of one zlib stream that
// fills the whole file.
bool InflatesAsFar(const std::vector<unsigned char>& head, std::uint64_t size)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    // Scratch space reused on each round; the inflated bytes are thrown away, as only the status
    // and the input count matter.
    std::vector<unsigned char> out(std::size_t{1} << 16);
    z.next_in = const_cast<unsigned char*>(head.data());
    z.avail_in = static_cast<uInt>(head.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        // Input used up with output room left means inflate has nothing more to deliver. If the
        // output is full instead, another round is needed to drain it.
        if (status == Z_OK && z.avail_in == 0 && z.avail_out > 0) {
            break;
        }
    }
    const bool ended = status == Z_STREAM_END;
    const bool wholeFile = head.size() == size;
    const std::uint64_t taken = z.total_in;
    inflateEnd(&z);
    if (ended) {
        // Bytes after the end of the stream disqualify the file: a stream that ends after 300
        // bytes of a 10000-byte file gives false.
        return taken == size;
    }
    // Still inflating: fine unless this was all there is.
    return (status == Z_OK || status == Z_BUF_ERROR) && !wholeFile;
}

} // namespace

// A zlib finding from here rests on the header alone.
FormatProbe::Finding FormatProbe::Identify(int fd, std::uint64_t size) { return Classify(fd, size, ReadHead(fd)); }

FormatProbe::Finding FormatProbe::IdentifyForDisplay(int fd, std::uint64_t size)
{
    const std::vector<unsigned char> head = ReadHead(fd);
    Finding finding = Classify(fd, size, head);
    // A 10000-byte file passes if its first 4096 bytes inflate without error and the stream is
    // still open; a 3000-byte file must reach the stream's end exactly at its last byte.
    if (finding.Kind == Format::Zlib && !InflatesAsFar(head, size)) {
        return {};
    }
    return finding;
}

// Version is read for RZIP alone.
std::string FormatProbe::Describe(const Finding& finding)
{
    switch (finding.Kind) {
    case Format::None:
        return {};
    case Format::Gzip:
        return "gzip";
    case Format::Zstd:
        return StreamReader::Name(StreamReader::Filter::Zstd);
    case Format::Xz:
        return StreamReader::Name(StreamReader::Filter::Xz);
    case Format::Bzip2:
        return StreamReader::Name(StreamReader::Filter::Bzip2);
    case Format::Lz4:
        return StreamReader::Name(StreamReader::Filter::Lz4);
    case Format::Zip:
        return "zip archive";
    case Format::Rzip:
        return RzipReader::Name(finding.Version);
    case Format::Rastate:
        return "RetroArch RASTATE container";
    case Format::Ducc:
        return "DuckStation state (DUCC)";
    case Format::PngState:
        return "PNG with an mGBA state (gbAs chunk)";
    case Format::Fcsx:
        return "FCEUX state (FCSX)";
    case Format::Zlib:
        return "zlib stream";
    }
    return {};
}

} // namespace marvek
