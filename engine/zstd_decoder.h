#pragma once

#include "content_writer.h"
#include "range_decode_result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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

    // The content size that the file's first frame header states, or
    // nothing when it states none.
    static std::optional<std::uint64_t> StatedSize(int fd, std::uint64_t length);
    // Decodes the whole file into `out`: true when its frames fill exactly
    // its `room` bytes and checked out (checksums included); false on any
    // other outcome, which the streaming path then names.
    bool DecodeWhole(int fd, std::uint64_t length, unsigned char* out, std::size_t room);

private:
    ZSTD_DCtx_s* Context;
    std::vector<unsigned char> Input;
    std::vector<unsigned char> Output;
};

} // namespace marvek
