#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"

#include <cstdint>

namespace marvek {

// RetroArch's state container: "RASTATE" and a version byte, then blocks of
// a 4-byte id, a u32 LE size and the data padded to a multiple of 8, the
// last one "END ". The content is the "MEM " block, the core's state.
class RastateReader {
public:
    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
