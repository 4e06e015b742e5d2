#pragma once

#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"

#include <cstdint>
#include <string>

namespace marvek {

// A file that is one zlib stream and nothing else. Its two header bytes are
// too weak a sign to refuse a file on, so anything but a stream that inflates
// completely and ends exactly at the end of the file is raw.
class BareZlibReader {
public:
    // The header check: deflate, a window of at most 32 KiB, no preset
    // dictionary and the check bits of the two bytes.
    static bool ValidHeader(const unsigned char* head);

    // A valid header whose stream inflates without fault as far as the head
    // goes, and ends at the end of the file if it ends within the head.
    static bool Bids(const FileHead& head);
    static std::string Describe(const FileHead& head);
    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
