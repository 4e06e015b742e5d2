#pragma once

#include "decode/decode_options.h"
#include "decode/streamed_content.h"

#include <cstdint>
#include <memory>

namespace marvek {

// A zstd file streamed into the scan: its first frame's header gives the
// content's size, and libzstd's streaming decoder writes straight into the
// stream's blocks, checking the frame's checksum as it goes. A file of
// several frames yields more than the first announces and is then decoded
// the whole-file way.
class ZstdStream {
public:
    // The started stream, or null where the size is not in the frame header
    // or lies past the options' limit.
    static std::unique_ptr<StreamedContent> Open(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
