#pragma once

#include <cstdint>

namespace marvek {

// How the bytes of one window are read as a value: its width, whether it is
// two's complement, and whether its most significant byte comes first.
struct ValueType {
    int Width = 1;  // 1 to 4
    bool Signed = false;
    bool BigEndian = false;

    std::int64_t Min() const { return Signed ? -(std::int64_t{1} << (8 * Width - 1)) : 0; }
    std::int64_t Max() const
    {
        return Signed ? (std::int64_t{1} << (8 * Width - 1)) - 1 : (std::int64_t{1} << (8 * Width)) - 1;
    }
    bool Holds(std::int64_t value) const { return value >= Min() && value <= Max(); }

    // The value of the window's bytes as read, unsigned, in the file's order.
    std::int64_t FromRaw(std::uint32_t raw) const
    {
        const std::int64_t sign = std::int64_t{1} << (8 * Width - 1);
        const std::int64_t value = raw;
        return Signed ? (value ^ sign) - sign : value;
    }
    // The byte at offset `index` of the window that holds `value`.
    unsigned char ByteOf(std::int64_t value, int index) const
    {
        const int shift = BigEndian ? 8 * (Width - 1 - index) : 8 * index;
        return static_cast<unsigned char>((static_cast<std::uint64_t>(value) >> shift) & 0xFF);
    }
    // Reads a window of Width bytes; the caller provides them all.
    std::int64_t Read(const unsigned char* bytes) const
    {
        std::uint32_t raw = 0;
        for (int i = 0; i < Width; ++i) {
            raw = raw << 8 | bytes[BigEndian ? i : Width - 1 - i];
        }
        return FromRaw(raw);
    }
};

} // namespace marvek
