#pragma once

#include "io/budgeted_bytes.h"

#include <cstddef>
#include <cstdint>

namespace marvek {

// A file or one decoded layer of it, held whole while a patched copy is
// made: in the memory budget, or on disk beyond it.
using StateBytes = BudgetedBytes;

// Unsigned header fields read from and written into unaligned bytes.
inline std::uint64_t ReadLittle(const unsigned char* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | p[i];
    }
    return value;
}

inline void WriteLittle(unsigned char* p, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

inline std::uint32_t ReadBig32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

inline void WriteBig32(unsigned char* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(value >> (8 * (3 - i)));
    }
}

// Appends a field of `bytes` bytes, least significant first.
inline void AppendLittle(StateBytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// Appends bytes [begin, end) of `from`.
inline void AppendRange(StateBytes& out, const StateBytes& from, std::size_t begin, std::size_t end)
{
    out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(begin),
               from.begin() + static_cast<std::ptrdiff_t>(end));
}

} // namespace marvek
