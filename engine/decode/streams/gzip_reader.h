#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"

#include <cstdint>
#include <string>

namespace marvek {

// A gzip file: one member or several in a row, inflated by zlib, which
// checks each member's CRC-32 and length (libarchive's gzip filter skips
// that check, so a damaged stored block would go unnoticed).
class GzipReader {
public:
    static bool Bids(const FileHead& head);
    static std::string Describe(const FileHead& head);
    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
