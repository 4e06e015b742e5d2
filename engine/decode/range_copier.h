#pragma once

#include "decode/content_writer.h"
#include "io/range_decode_result.h"

#include <cstdint>

namespace marvek {

// Copies a stored (uncompressed) byte range of a file into a ContentWriter
// through a fixed buffer.
class RangeCopier {
public:
    // Complete, ReadFailed (also for a file that ended early) or
    // WriterStopped (the writer's Failure() tells why).
    static RangeDecodeResult Copy(int fd, std::uint64_t offset, std::uint64_t length, ContentWriter& writer);
};

} // namespace marvek
