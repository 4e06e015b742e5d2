/*
 * Builds compressed container files in memory and returns them as bytes. Both builders append
 * their fields in file order through one little-endian writer and compress through one packing
 * helper, whose method number is also stored in the header. A failing compressor throws, so no
 * partial file is returned.
 */
#include "packed_file.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Lowest byte first: 0x1234 in 4 bytes becomes 34 12 00 00. Bytes of the value above the given
// count are dropped.
void PutLittle(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// zlib (1) or zstd (2).
std::vector<std::uint8_t> Pack(int method, const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> out;
    if (method == 1) {
        // compress2 takes room as the capacity and sets it to the length written, hence a resize
        // before and after.
        uLongf room = compressBound(static_cast<uLong>(size));
        out.resize(room);
        if (compress2(out.data(), &room, data, static_cast<uLong>(size), 6) != Z_OK) {
            throw std::runtime_error("zlib cannot pack the data");
        }
        out.resize(room);
    } else {
        out.resize(ZSTD_compressBound(size));
        const std::size_t packed = ZSTD_compress(out.data(), out.size(), data, size, 3);
        if (ZSTD_isError(packed)) {
            throw std::runtime_error("zstd cannot pack the data");
        }
        out.resize(packed);
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> RzipFile(int version, std::uint32_t chunkSize, const std::vector<std::uint8_t>& content)
{
    std::vector<std::uint8_t> out{'#', 'R', 'Z', 'I', 'P', 'v', static_cast<std::uint8_t>(version), '#'};
    PutLittle(out, chunkSize, 4);
    PutLittle(out, content.size(), 8);
    // The chunk size must be above 0 for the loop to advance. Ten bytes in chunks of 4 give 4, 4
    // and 2; empty content gives the header alone.
    for (std::size_t at = 0; at < content.size(); at += chunkSize) {
        const std::vector<std::uint8_t> packed =
            Pack(version, content.data() + at, std::min<std::size_t>(chunkSize, content.size() - at));
        PutLittle(out, packed.size(), 4);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

std::vector<std::uint8_t> DuccFile(int compression, const std::vector<std::uint8_t>& content)
{
    const std::vector<std::uint8_t> data =
        compression == 0 ? content : Pack(compression, content.data(), content.size());
    std::vector<std::uint8_t> out{'D', 'U', 'C', 'C'};
    PutLittle(out, 60, 4);
    // Zero padding puts the next field at exactly 200.
    out.resize(200, 0);
    PutLittle(out, static_cast<std::uint64_t>(compression), 4);
    PutLittle(out, data.size(), 4);
    PutLittle(out, content.size(), 4);
    PutLittle(out, 256, 4);
    out.resize(256, 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
