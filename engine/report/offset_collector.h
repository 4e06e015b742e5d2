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
// more than 8 N bytes, however it grew.
class OffsetCollector : public MatchSink {
public:
    static constexpr std::size_t BlockOffsets = std::size_t{1} << 17;

    void OnMatch(std::int64_t offset, std::span<const std::int64_t> values) override;

    std::size_t Count() const { return Total; }
    // The offsets collected; the collector is empty afterwards.
    std::shared_ptr<std::vector<std::int64_t>> Take();

private:
    std::vector<std::unique_ptr<std::int64_t[]>> Blocks;
    std::size_t Used = BlockOffsets;  // in the last block
    std::size_t Total = 0;
};

} // namespace marvek
