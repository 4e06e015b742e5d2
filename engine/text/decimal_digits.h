#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace marvek::decimal {

// The four digits of every number below 10000, so that a line is written in
// groups of four digits rather than one digit at a time.
struct DigitGroups {
    std::array<char, 10000 * 4 + 4> Text{};
    constexpr DigitGroups()
    {
        for (int v = 0; v < 10000; ++v) {
            Text[static_cast<std::size_t>(v) * 4 + 0] = static_cast<char>('0' + v / 1000);
            Text[static_cast<std::size_t>(v) * 4 + 1] = static_cast<char>('0' + v / 100 % 10);
            Text[static_cast<std::size_t>(v) * 4 + 2] = static_cast<char>('0' + v / 10 % 10);
            Text[static_cast<std::size_t>(v) * 4 + 3] = static_cast<char>('0' + v % 10);
        }
    }
};
inline constexpr DigitGroups Groups;

// Writes the four digits of v < 10000, leading zeros included.
inline char* PutGroup(char* out, std::uint64_t v)
{
    std::memcpy(out, Groups.Text.data() + v * 4, 4);
    return out + 4;
}

// Writes v < 10000 without leading zeros. Always copies four bytes; the
// caller's buffer has room for them.
inline char* PutHead(char* out, std::uint64_t v)
{
    const std::size_t length = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
    std::memcpy(out, Groups.Text.data() + v * 4 + (4 - length), 4);
    return out + length;
}

// Writes a non-negative number in decimal.
inline char* PutNumber(char* out, std::uint64_t v)
{
    if (v < 10000) {
        return PutHead(out, v);
    }
    if (v < 100000000) {
        out = PutHead(out, v / 10000);
        return PutGroup(out, v % 10000);
    }
    if (v < 1000000000000) {
        out = PutHead(out, v / 100000000);
    } else {
        out = PutNumber(out, v / 100000000);
    }
    const std::uint64_t low = v % 100000000;
    out = PutGroup(out, low / 10000);
    return PutGroup(out, low % 10000);
}

} // namespace marvek::decimal
