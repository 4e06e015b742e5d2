#pragma once

#include "decode/decode_options.h"
#include "decode/streamed_content.h"

#include <cstdint>
#include <memory>

namespace marvek {

// A DuckStation state (DuccReader) streamed into the scan: its header gives
// the data's decoded size, compression and place; the data is copied, or
// inflated by zlib or decoded by zstd, into the stream. Damage, bytes after
// the zlib stream within the data or another size than the header's end
// the stream, so that the file is decoded the whole-file way.
class DuccStream {
public:
    // The started stream, or null where the header gives an unknown
    // compression, data outside the file, or a size of 0 or past the
    // options' limit.
    static std::unique_ptr<StreamedContent> Open(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
