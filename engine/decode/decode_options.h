#pragma once

#include "io/memory_budget.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace marvek {

// The most decoded bytes a layer of a file may yield unless the user sets
// another limit: 4 GiB, a guard against archives that unpack to far more
// than any save state.
inline constexpr std::uint64_t DefaultDecodeLimit = std::uint64_t{4} << 30;

// What StateDecoder::Decode may do with one file.
struct DecodeOptions {
    // The most decoded bytes any layer of the file may yield.
    std::uint64_t Limit = DefaultDecodeLimit;
    // The member to take from a zip archive that holds several.
    std::string Member;
    // Set from another thread to stop decoding; checked between chunks.
    const std::atomic<bool>* Cancel = nullptr;
    // Where the content may lie in memory; beyond it, it goes to a
    // temporary file on disk. Null: the process's, MemoryBudget::Shared().
    MemoryBudget* Budget = nullptr;
};

} // namespace marvek
