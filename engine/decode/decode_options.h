#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace marvek {

// What StateDecoder::Decode may do with one file.
struct DecodeOptions {
    // The most decoded bytes any layer of the file may yield: a guard
    // against archives that unpack to far more than any save state.
    std::uint64_t Limit = 4294967296ull;
    // The member to take from a zip archive that holds several.
    std::string Member;
    // Set from another thread to stop decoding; checked between chunks.
    const std::atomic<bool>* Cancel = nullptr;
};

} // namespace marvek
