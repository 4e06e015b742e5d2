#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"

#include <cstdint>
#include <string>

namespace marvek {

// A zstd file: one frame or several, decoded by libzstd, which checks the
// frames' checksums, straight into the content through fixed buffers.
class ZstdReader {
public:
    static bool Bids(const FileHead& head);
    static std::string Describe(const FileHead& head);
    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
