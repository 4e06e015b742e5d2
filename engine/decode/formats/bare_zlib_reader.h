#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"

#include <cstdint>

namespace marvek {

// A file that is one zlib stream and nothing else. Its two header bytes are
// too weak a sign to refuse a file on, so anything but a stream that inflates
// completely and ends exactly at the end of the file is raw.
class BareZlibReader {
public:
    // The header check: deflate, a window of at most 32 KiB, no preset
    // dictionary and the check bits of the two bytes.
    static bool ValidHeader(const unsigned char* head);

    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
