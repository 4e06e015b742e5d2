#pragma once

#include "decode/archive_member.h"
#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"

#include <cstdint>
#include <string>
#include <vector>

namespace marvek {

// A zip archive read by libarchive: its only member, or the member the
// options name, unpacked (stored, deflate, bzip2, LZMA, xz or zstd).
class ZipReader {
public:
    // A local file header, or the end record of an empty archive.
    static bool Bids(const FileHead& head);
    static std::string Describe(const FileHead& head);
    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
