#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"

#include <cstdint>
#include <string>

namespace marvek {

// DuckStation's state file: "DUCC" and a version, a header that at 200
// gives the data's compression (0 none, 1 zlib, 2 zstd), compressed size,
// decoded size and offset, all u32 LE. The content is the data, decoded.
class DuccReader {
public:
    static bool Bids(const FileHead& head);
    static std::string Describe(const FileHead& head);
    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
