#pragma once

#include "io/input_file.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace marvek {

// The decoded data of an FCEUX state: sections of a type byte and a u32 LE
// size, the CPU's section (type 1) made of chunks of a 4-byte name and a
// u32 LE size.
class FcsxSections {
public:
    struct Chunk {
        std::uint64_t Offset = 0; // of the chunk's data
        std::uint64_t Size = 0;
    };

    // The chunk `name` (at most 4 characters, stored padded with zeros) of section `type`, or
    // nothing when the sections do not hold it or do not fit the content.
    static std::optional<Chunk> Find(InputFile& content, std::uint64_t size, unsigned char type, std::string_view name);
};

} // namespace marvek
