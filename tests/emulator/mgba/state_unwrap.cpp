/*
 * Peels the containers off a state file that was read whole into memory. UnwrapState looks for the
 * RZIP magic first and swaps the bytes for the unpacked ones, then looks for RASTATE in whatever
 * it now holds, so a packed and a plain RASTATE share the second step. Bytes with neither magic
 * pass through as they are.
 */
#include "state_unwrap.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// Checks no bounds: the caller must first make sure that four bytes exist at `at`.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool StartsWith(const std::vector<std::uint8_t>& b, const char* magic, std::size_t length)
{
    return b.size() >= length && std::memcmp(b.data(), magic, length) == 0;
}

// RZIP v1: a 20-byte header (magic, u32 chunk size, u64 total size), then
// chunks of a u32 compressed size and a zlib stream.
std::vector<std::uint8_t> Unzip(const std::string& path, const std::vector<std::uint8_t>& in)
{
    if (in.size() < 20) {
        throw std::runtime_error(path + ": RZIP header cut short");
    }
    const std::uint32_t chunkSize = Le32(in, 8);
    if (chunkSize == 0) {
        throw std::runtime_error(path + ": RZIP chunk size 0");
    }
    const std::uint64_t total = Le32(in, 12) | static_cast<std::uint64_t>(Le32(in, 16)) << 32;
    std::vector<std::uint8_t> out;
    std::size_t at = 20;
    while (out.size() < total) {
        if (at + 4 > in.size()) {
            throw std::runtime_error(path + ": RZIP chunk missing");
        }
        const std::uint32_t packed = Le32(in, at);
        at += 4;
        // `at` is no greater than in.size() here, so the subtraction cannot wrap, whatever size
        // the chunk claims.
        if (packed > in.size() - at) {
            throw std::runtime_error(path + ": RZIP chunk cut short");
        }
        const std::size_t start = out.size();
        // Makes room for a full chunk, then cuts back to what zlib produced, since a chunk may
        // unpack to less.
        out.resize(start + chunkSize);
        uLongf produced = chunkSize;
        if (uncompress(out.data() + start, &produced, in.data() + at, packed) != Z_OK) {
            throw std::runtime_error(path + ": RZIP chunk is not a zlib stream");
        }
        out.resize(start + produced);
        at += packed;
    }
    out.resize(total);
    return out;
}

// RASTATE: blocks of a 4-byte id, a u32 size and the data padded to 8.
std::vector<std::uint8_t> MemBlock(const std::string& path, const std::vector<std::uint8_t>& in)
{
    std::size_t at = 8;
    while (at + 8 <= in.size()) {
        const std::uint32_t size = Le32(in, at + 4);
        // A block reaching past the end stops the search, which then ends in the throw below.
        if (size > in.size() - at - 8) {
            break;
        }
        if (std::memcmp(in.data() + at, "MEM ", 4) == 0) {
            return {in.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    in.begin() + static_cast<std::ptrdiff_t>(at + 8 + size)};
        }
        if (std::memcmp(in.data() + at, "END ", 4) == 0) {
            break;
        }
        // A size of 13 pads to 16, so the next header lies 24 bytes on.
        at += 8 + ((size + 7) & ~std::size_t{7});
    }
    throw std::runtime_error(path + ": RASTATE without a MEM block");
}

} // namespace

std::vector<std::uint8_t> UnwrapState(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error(path + ": cannot be read");
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    if (StartsWith(bytes, "#RZIPv\x01#", 8)) {
        bytes = Unzip(path, bytes);
    }
    if (StartsWith(bytes, "RASTATE", 7)) {
        bytes = MemBlock(path, bytes);
    }
    return bytes;
}
