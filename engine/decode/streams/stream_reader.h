#pragma once

#include "decode/content_writer.h"
#include "decode/decode_options.h"
#include "decode/decode_outcome.h"

#include <cstdint>
#include <string>

namespace marvek {

// One compressed stream (zstd, xz, bzip2 or an LZ4 frame) unpacked by
// libarchive's filter of that name, which checks the stream's checksums.
class StreamReader {
public:
    enum class Filter { Zstd, Xz, Bzip2, Lz4 };

    static DecodeOutcome Decode(int fd, std::uint64_t size, Filter filter, const DecodeOptions& options);
    // The name users know the format by: "zstd", "LZ4 frame", ...
    static std::string Name(Filter filter);
};

} // namespace marvek
