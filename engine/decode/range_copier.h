#pragma once

#include "decode/content_writer.h"

#include <cstdint>
#include <string>

namespace marvek {

// Copies a stored (uncompressed) byte range of a file into a ContentWriter
// through a fixed buffer.
class RangeCopier {
public:
    // Empty on success; else the reason, or empty with `stopped` set when
    // the writer refused (its Failure() tells why).
    static std::string Copy(int fd, std::uint64_t offset, std::uint64_t length, ContentWriter& writer, bool& stopped);
};

} // namespace marvek
