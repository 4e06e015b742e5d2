#pragma once

#include "decode/content_writer.h"
#include "io/range_decode_result.h"

#include <cstdint>
#include <vector>

struct ZSTD_DCtx_s;

namespace marvek {

// Decodes zstd frames from byte ranges of a file through fixed buffers,
// keeping one decoder context for many ranges (one per chunk).
class ZstdDecoder {
public:
    ZstdDecoder();
    ~ZstdDecoder();
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    // Decodes the frames in [offset, offset + length), one after the other,
    // yielding at most `maxOutput` bytes into `writer`.
    RangeDecodeResult Decode(int fd, std::uint64_t offset, std::uint64_t length, std::uint64_t maxOutput,
                             ContentWriter& writer);

private:
    ZSTD_DCtx_s* Context;
    std::vector<unsigned char> Output;
};

} // namespace marvek
