#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"

#include <cstdint>
#include <optional>

namespace marvek {

// A PNG that carries a save state in a "gbAs" chunk (mGBA's screenshot
// states): the content is that chunk's data, inflated. A PNG without such a
// chunk is an image, compared as it is.
class PngStateReader {
public:
    struct Chunk {
        std::uint64_t DataOffset = 0;
        std::uint64_t Length = 0;
    };
    // The first gbAs chunk, found by walking the chunk headers, or nothing
    // for a file that is no PNG or has no complete gbAs chunk.
    static std::optional<Chunk> FindStateChunk(int fd, std::uint64_t size);

    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
