#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"

#include <cstdint>
#include <optional>
#include <string>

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

    // The PNG signature and a complete gbAs chunk.
    static bool Bids(const FileHead& head);
    static std::string Describe(const FileHead& head);

    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
