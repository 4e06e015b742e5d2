/*
 * Recognises a state from its first bytes and size, and derives the cartridge's RAM from how far
 * the size exceeds NoRamSize. CartridgeRam reads the whole header itself, applies Recognises to it
 * and then checks the hash and the profile, which lie beyond the bytes Recognises looks at.
 */
#include "layout/bsnes_state.h"

#include "decode/byte_order.h"

#include <cstring>

namespace marvek {

namespace {

constexpr unsigned char Signature[] = {'B', 'S', 'T', '1'};
constexpr std::uint32_t Version = 27;
constexpr std::size_t HashAt = 8;
constexpr std::size_t HashLength = 64;
// The profile's name ends the header.
constexpr std::size_t ProfileAt = 0x248;
constexpr char Profile[] = "Balanced";

bool IsHex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

constexpr std::uint64_t SmallestRam = 0x800;
constexpr std::uint64_t LargestRam = 0x8000;

} // namespace

bool BsnesState::Recognises(const unsigned char* head, std::size_t length, std::uint64_t size)
{
    return length >= HashAt && size >= NoRamSize && std::memcmp(head, Signature, sizeof Signature) == 0 &&
           LoadLittle32(head + 4) == Version;
}

std::optional<std::uint64_t> BsnesState::CartridgeRam(InputFile& content, std::uint64_t size)
{
    unsigned char header[HeaderSize];
    if (size < NoRamSize || content.ReadAt(0, header, sizeof header) != static_cast<std::int64_t>(sizeof header) ||
        !Recognises(header, sizeof header, size)) {
        return std::nullopt;
    }
    for (std::size_t i = HashAt; i < HashAt + HashLength; ++i) {
        if (!IsHex(header[i])) {
            return std::nullopt;
        }
    }
    // The comparison takes in the closing zero, so a longer name that begins the same is refused.
    if (std::memcmp(header + ProfileAt, Profile, sizeof Profile) != 0) {
        return std::nullopt;
    }
    // Cannot wrap, as smaller sizes were refused above. A size of 384040 gives 8192, which the
    // doubling from 2048 reaches at its third value.
    const std::uint64_t ram = size - NoRamSize;
    if (ram == 0) {
        return ram;
    }
    for (std::uint64_t known = SmallestRam; known <= LargestRam; known *= 2) {
        if (ram == known) {
            return ram;
        }
    }
    return std::nullopt;
}

} // namespace marvek
