#pragma once

#include "decode/decode_options.h"
#include "decode/streamed_content.h"

#include <cstdint>
#include <memory>

namespace marvek {

// A RetroArch RZIP file (RzipReader) streamed into the scan: its header
// gives the decoded size, its chunks are inflated one after the other (v1
// by libdeflate, or zlib for chunks past 16 MiB; v2 by zstd) straight into
// the stream. A chunk that is damaged, cut short, followed by stray bytes
// or larger than the chunk size, or chunks that hold another size than the
// header's, end the stream, so that the file is decoded the whole-file way.
class RzipStream {
public:
    // The started stream, or null where the header is not one of version 1
    // or 2, gives a chunk size of 0, or a total of 0 or past the options'
    // limit.
    static std::unique_ptr<StreamedContent> Open(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
