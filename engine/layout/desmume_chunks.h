#pragma once

#include "io/input_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace marvek {

// The state DeSmuME writes: "DeSmuME SState\0\0", u32 LE 12 (the header's
// length after the magic), u32 LE version, u32 LE data size, u32 LE
// 0xFFFFFFFF for data stored as it is (else the size packed); then chunks of
// a u32 LE id and a u32 LE size, up to the id 0xFFFFFFFF. Chunk 4 (the
// ARM9's memories and main RAM) and chunk 0x3C (the ARM7's) hold entries of
// a 4-character tag, a u32 LE element size and a u32 LE count.
class DesmumeChunks {
public:
    struct Entry {
        std::uint64_t Offset = 0; // of its data
        std::uint64_t Size = 0;
    };

    static constexpr std::uint32_t MemoryChunk = 4;
    // The ARM7's memories.
    static constexpr std::uint32_t Arm7Chunk = 0x3C;

    // Whether the first bytes are the magic.
    static bool Recognises(const unsigned char* head, std::size_t length, std::uint64_t size);
    // The entry `tag` of chunk `id`; nothing when the header is not one of a
    // state stored as it is, the chunks do not hold it, or a chunk or an
    // entry on the way runs past the one around it or the data.
    static std::optional<Entry> Find(InputFile& content, std::uint64_t size, std::uint32_t id, std::string_view tag);
};

} // namespace marvek
