#pragma once

#include "decode/content_writer.h"
#include "io/range_decode_result.h"

#include <cstdint>

namespace marvek {

// Inflates one zlib or gzip stream from a byte range of a file through
// fixed buffers, for streams whose decoded size is not known in advance.
// zlib checks the stream's Adler-32 or CRC-32 and length at its end.
class ZlibInflater {
public:
    enum class Wrapper { Zlib, Gzip };

    // Inflates the stream that starts at `offset`, reading at most `length`
    // bytes, yielding at most `maxOutput` bytes. With `store` the bytes go to
    // `writer`; without, the stream is only checked (the writer still
    // answers cancel requests).
    static RangeDecodeResult Inflate(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t maxOutput,
                                     ContentWriter& writer, Wrapper wrapper = Wrapper::Zlib, bool store = true);
};

} // namespace marvek
