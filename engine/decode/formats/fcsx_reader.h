#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"

#include <cstdint>

namespace marvek {

// FCEUX's state file (.fcs, .fc0 to .fc9): "FCSX", then u32 LE the decoded
// size, u32 LE the emulator's version, u32 LE the length of the zlib stream
// that follows, or 0xFFFFFFFF when the data is stored as it is. The content
// is the data, decoded: FCEUX's sections, each a type byte and a u32 LE size.
class FcsxReader {
public:
    static constexpr std::uint64_t HeaderSize = 16;
    static constexpr std::uint32_t Stored = 0xFFFFFFFF;

    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
