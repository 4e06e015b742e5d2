#pragma once

#include "decode/archive_member.h"
#include "decode/decode_options.h"
#include "decode/decode_outcome.h"

#include <cstdint>
#include <vector>

namespace marvek {

// A zip archive read by libarchive: its only member, or the member the
// options name, unpacked (stored, deflate, bzip2, LZMA, xz or zstd).
class ZipReader {
public:
    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
