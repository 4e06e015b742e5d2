#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// A PNG that carries a save state in a "gbAs" chunk (mGBA's screenshot
// states): the content is that chunk's data, inflated. A PNG without such a
// chunk is an image, compared as it is; one cut short, or a state with a
// damaged chunk, is refused.
class PngStateReader {
public:
    struct Chunk {
        std::uint64_t DataOffset = 0;
        std::uint64_t Length = 0;
        std::string Type; // "IDAT"
    };
    // What the walk of a file's chunk headers found: no PNG; a whole PNG
    // without a state (an image); a whole PNG with a gbAs chunk (its
    // chunks up to IEND, the first gbAs chunk among them); or a PNG cut
    // short, whatever it held, with the reason.
    struct Walk {
        enum class Kind { NotPng, Image, State, Damaged };
        Kind Found = Kind::NotPng;
        std::vector<Chunk> Chunks;
        std::optional<Chunk> State;
        std::string Reason;
    };
    static Walk WalkChunks(int fd, std::uint64_t size);

    // The PNG signature, and a gbAs chunk or a cut: a PNG that cannot be
    // read whole is never taken for an image.
    static bool Bids(const FileHead& head);
    static std::string Describe(const FileHead& head);

    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
