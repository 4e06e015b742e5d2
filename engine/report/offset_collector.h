#pragma once

#include "scan/match_sink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace marvek {

// A match sink that keeps the offsets of the matches, in order. They are
// gathered in fixed blocks and copied into one vector of the exact size at
// the end, block by block, so that a list of N offsets never needs much
// more than 8 N bytes, however it grew. When memory runs out it stops the
// scan and keeps nothing.
class OffsetCollector : public MatchSink {
public:
    static constexpr std::size_t BlockOffsets = std::size_t{1} << 17;

    void OnMatch(std::int64_t offset, std::span<const std::uint64_t> values) override;
    bool Stopped() const override { return OutOfMemory; }

    std::size_t Count() const { return Total; }
    // The memory for the offsets ran out; Take gives nothing.
    bool Failed() const { return OutOfMemory; }
    // The offsets collected, or null when they did not fit in memory; the
    // collector is empty afterwards.
    std::shared_ptr<std::vector<std::int64_t>> Take();

private:
    void Clear();

    std::vector<std::unique_ptr<std::int64_t[]>> Blocks;
    std::size_t Used = BlockOffsets;  // in the last block
    std::size_t Total = 0;
    bool OutOfMemory = false;
};

} // namespace marvek
