#pragma once

#include "decode/decode_options.h"
#include "decode/streamed_content.h"

#include <cstdint>
#include <memory>

namespace marvek {

// A zip member streamed into the scan: chosen as the whole-file decode
// (ZipReader) chooses it, its size from the central directory, its data
// unpacked by libarchive, which checks the member's CRC-32. A member that
// must be chosen and was not, an encrypted one, damage or another size
// than the directory's leave the file to the whole-file decode.
class ZipStream {
public:
    // The started stream, or null where the archive does not give one
    // member of a size above 0 and within the options' limit.
    static std::unique_ptr<StreamedContent> Open(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
