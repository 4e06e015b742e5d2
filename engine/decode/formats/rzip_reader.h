#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"

#include <cstdint>
#include <string>

namespace marvek {

// RetroArch's RZIP container: "#RZIPv", a version byte and "#", the chunk
// size (u32 LE) and the total decoded size (u64 LE), then chunks of a u32 LE
// compressed size and a zlib stream (version 1) or zstd frame (version 2),
// each decoding to at most the chunk size.
class RzipReader {
public:
    static constexpr std::uint64_t HeaderSize = 20;

    static bool Bids(const FileHead& head);
    // The name of the head's version.
    static std::string Describe(const FileHead& head);
    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
    // "RetroArch RZIP v1 (zlib chunks)" for the version byte.
    static std::string Name(int version);
};

} // namespace marvek
