#pragma once

#include <string>

namespace marvek {

// How a patched value is laid out in bytes: its width, whether it is two's
// complement, and whether its most significant byte comes first.
struct ValueEncoding {
    static constexpr int MaxWidth = 8;

    int Width = 1; // 1 to 8
    bool Signed = false;
    bool BigEndian = false;

    // "an unsigned 2-byte value", "a signed 8-byte value".
    std::string Name() const
    {
        return std::string(Signed ? "a signed " : "an unsigned ") + std::to_string(Width) + "-byte value";
    }
};

} // namespace marvek
