#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"

#include <cstdint>
#include <string>

namespace marvek {

// RetroArch's state container: "RASTATE" and a version byte, then blocks of
// a 4-byte id, a u32 LE size and the data padded to a multiple of 8, the
// last one "END ". The content is the "MEM " block, the core's state.
class RastateReader {
public:
    static bool Bids(const FileHead& head);
    static std::string Describe(const FileHead& head);
    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
