#pragma once

#include "decode/decode_options.h"
#include "decode/streamed_content.h"

#include <cstdint>
#include <memory>

namespace marvek {

// An xz file streamed into the scan. Its decoded size comes from the
// indexes at the ends of its streams, which liblzma's file information
// decoder reads with a few seeks from the end; a file it cannot read so
// (cut short, stray bytes after the streams) is left to the whole-file
// decode. The streams, with the padding between them, are then decoded by
// liblzma, which checks each block's check and each index.
class XzStream {
public:
    // The started stream, or null where the indexes cannot be read or give
    // a size of 0 or past the options' limit.
    static std::unique_ptr<StreamedContent> Open(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
