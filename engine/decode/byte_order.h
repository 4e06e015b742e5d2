/*
 * Assembles unsigned integers byte by byte with shifts, so the result depends on neither the
 * host's byte order nor the pointer's alignment.
 */
#pragma once

#include <cstdint>

namespace marvek {

// Unsigned integers stored in file headers, read from unaligned bytes.
inline std::uint32_t LoadLittle32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Needs 8 readable bytes; the first four become the low half.
inline std::uint64_t LoadLittle64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(LoadLittle32(p)) | static_cast<std::uint64_t>(LoadLittle32(p + 4)) << 32;
}

// Bytes 00 00 01 02 give 258.
inline std::uint32_t LoadBig32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

} // namespace marvek
