#pragma once

#include "decode/decode_options.h"
#include "decode/streamed_content.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marvek {

// The streaming loops of zlib and libzstd over `count` bytes at `offset` of
// a file, writing into a stream's blocks as they come; the reason on
// failure, with `what` naming the data ("the gzip data"). The data must end
// with the range: bytes after it are a failure too.
class RangeStreamDecoders {
public:
    // `windowBits` as inflateInit2 takes it: 15 for a zlib stream, 15 + 16
    // for a gzip member.
    static std::optional<std::string> Inflate(StreamedContent& stream, int fd, std::uint64_t offset,
                                              std::uint64_t count, int windowBits, const std::string& what,
                                              const DecodeOptions& options);
    static std::optional<std::string> Unzstd(StreamedContent& stream, int fd, std::uint64_t offset,
                                             std::uint64_t count, const std::string& what,
                                             const DecodeOptions& options);
};

} // namespace marvek
