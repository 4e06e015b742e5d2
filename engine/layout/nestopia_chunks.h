#pragma once

#include "io/input_file.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace marvek {

// The state Nestopia writes: "NST\x1A" and a u32 LE size, then chunks of a
// 4-character id (shorter ones padded with zeros) and a u32 LE size, which
// hold either data or chunks of their own. A memory is a chunk whose data
// is a flag byte (0: stored as it is) and the memory's bytes.
class NestopiaChunks {
public:
    struct Memory {
        std::uint64_t Offset = 0; // of the memory's first byte
        std::uint64_t Size = 0;
    };

    // The memory at `path` (ids from the top: {"CPU", "RAM"}), of `size`
    // bytes, stored as it is; nothing when the state does not hold it
    // there, holds it packed or of another size, or when a chunk on the
    // way runs past the one around it or the end. The walk goes only
    // forward, at most as deep as the path.
    static std::optional<Memory> Find(InputFile& content, std::uint64_t contentSize,
                                      std::initializer_list<std::string_view> path, std::uint64_t size);

    // Whether the first bytes are a Nestopia state's ("NST\x1A").
    static bool Recognises(const unsigned char* head, std::size_t length, std::uint64_t size);
};

} // namespace marvek
