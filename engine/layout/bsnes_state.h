#pragma once

#include "io/input_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace marvek {

// The state bsnes-mercury's libretro core writes (bsnes' serializer): "BST1",
// u32 LE version, the ROM's SHA-256 as 64 hex characters, a description and
// the core's profile, 0x258 bytes in all; then the cartridge's RAM, then the
// CPU's 128 KiB of work RAM, then the rest of the machine. No names or tags:
// where a memory lies follows from the state's size alone.
class BsnesState {
public:
    static constexpr std::uint64_t HeaderSize = 0x258;
    // Where WRAM lies in a state of a cartridge without RAM, whose state is
    // NoRamSize bytes; the cartridge's RAM, where there is some, comes
    // first and moves WRAM and the size by as many bytes.
    static constexpr std::uint64_t WramWithoutCartridgeRam = 0x2AA3;
    static constexpr std::uint64_t NoRamSize = 375848;
    static constexpr std::uint64_t WramSize = 0x20000;
    // The picture processor's memories, where they lie without cartridge
    // RAM: VRAM (64 KiB), OAM (544 bytes) and CGRAM (512 bytes).
    static constexpr std::uint64_t VramWithoutCartridgeRam = 0x35458;
    static constexpr std::uint64_t VramSize = 0x10000;
    static constexpr std::uint64_t OamWithoutCartridgeRam = 0x55458;
    static constexpr std::uint64_t OamSize = 0x220;
    static constexpr std::uint64_t CgramWithoutCartridgeRam = 0x55678;
    static constexpr std::uint64_t CgramSize = 0x200;

    // Whether the first bytes are the header of version 27 (the one the
    // Debian core writes and the only one seen).
    static bool Recognises(const unsigned char* head, std::size_t length, std::uint64_t size);
    // The size of the cartridge's RAM of a state of `size` bytes whose header
    // is read from `content`: 0 or a power of two from 2 to 32 KiB (the sizes
    // seen). Nothing for any other size (a cartridge with a coprocessor,
    // whose state holds more than its RAM) or another header.
    static std::optional<std::uint64_t> CartridgeRam(InputFile& content, std::uint64_t size);
};

} // namespace marvek
