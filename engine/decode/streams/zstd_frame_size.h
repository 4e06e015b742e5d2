#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marvek {

// Why libzstd refused a frame whose header names its content size, when
// that size is not what the frame holds: the frame is decoded once more
// with a header that names no size, and the bytes it yields counted.
class ZstdFrameSize {
public:
    // For the frame at `frameStart`, its data ending by `rangeEnd`: "its
    // frame says it holds 396,312 bytes, but it holds 397,312"; nothing when
    // the header names no size, the frame holds what it says (the data is
    // damaged otherwise), or it yields more than `limit` bytes.
    static std::optional<std::string> Mismatch(int fd, std::uint64_t frameStart, std::uint64_t rangeEnd,
                                               std::uint64_t limit);
};

} // namespace marvek
