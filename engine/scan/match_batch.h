#pragma once

#include "scan/line_format.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace marvek {

// The matches one thread of a scan found in a stretch of a chunk, in offset
// order, kept until the sink takes them: their offsets, and either the line
// of each in the sink's LineFormat or, for a sink without one, their values.
class MatchBatch {
public:
    // Empties the batch for matches of `fileCount` values; `format` may be
    // null. The memory is kept for the next matches.
    void Reset(const LineFormat* format, std::size_t fileCount);

    void Add(std::int64_t offset, std::span<const std::int64_t> values);

    // Status.
    std::size_t Count() const { return Offsets.size(); }
    std::int64_t Offset(std::size_t i) const { return Offsets[i]; }
    // Without a format: the values of match i.
    std::span<const std::int64_t> Values(std::size_t i) const
    {
        return std::span<const std::int64_t>(ValueList).subspan(i * FileCount, FileCount);
    }
    // With a format: the line of match i.
    std::string_view Line(std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : Ends[i - 1];
        return std::string_view(Text.data() + begin, Ends[i] - begin);
    }
    // The bytes the batch holds, to keep it below a bound.
    std::size_t Bytes() const { return Offsets.size() * sizeof(std::int64_t) + ValueList.size() * sizeof(std::int64_t) + Used; }

private:
    const LineFormat* Format = nullptr;
    std::size_t FileCount = 0;
    std::size_t MaxLine = 0;
    std::vector<std::int64_t> Offsets;
    std::vector<std::int64_t> ValueList;
    std::vector<char> Text;
    std::size_t Used = 0;
    std::vector<std::uint32_t> Ends;
};

} // namespace marvek
