#pragma once

#include "io/posix_io.h"
#include "patch/byte_fields.h"

#include <cstdint>
#include <string>

namespace marvek {

// Moves a layer between its bytes and a file descriptor, for the decoder
// and the probe, which read descriptors.
class LayerFile {
public:
    // A descriptor of the unnamed file that holds `bytes` (no copy), valid
    // while they do not change. Invalid, with `error`, when it cannot be
    // made.
    static UniqueFd Holding(const StateBytes& bytes, std::string& error);
    // The first `size` bytes of `fd`, read with pread into the memory
    // budget (or a file on disk beyond it). False with `error`.
    static bool Read(int fd, std::uint64_t size, StateBytes& bytes, std::string& error);
};

} // namespace marvek
