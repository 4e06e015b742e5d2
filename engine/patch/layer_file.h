#pragma once

#include "io/posix_io.h"
#include "patch/byte_fields.h"

#include <cstdint>
#include <string>

namespace marvek {

// Moves a layer between memory and a file descriptor, for the decoder and
// the probe, which read descriptors.
class LayerFile {
public:
    // An unnamed temporary file holding `bytes`. Invalid, with `error`, when
    // it cannot be made.
    static UniqueFd Holding(const StateBytes& bytes, std::string& error);
    // The first `size` bytes of `fd`, read with pread. False with `error`.
    static bool Read(int fd, std::uint64_t size, StateBytes& bytes, std::string& error);
};

} // namespace marvek
