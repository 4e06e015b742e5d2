#pragma once

#include "decode/decode_options.h"
#include "decode/streamed_content.h"

#include <cstdint>
#include <memory>

namespace marvek {

// A gzip file streamed into the scan, inflated by zlib, which checks the
// member's CRC-32 and length. The size comes from the trailer, which holds
// it only modulo 2^32 and only for the last member: the stream checks it,
// and a content of another size, several members or bytes after the member
// end the stream, so that the file is decoded the whole-file way.
class GzipStream {
public:
    // The started stream, or null where the trailer's size is 0 or past
    // the options' limit.
    static std::unique_ptr<StreamedContent> Open(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
