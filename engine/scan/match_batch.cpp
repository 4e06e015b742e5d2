#include "scan/match_batch.h"

#include <algorithm>

namespace marvek {

void MatchBatch::Reset(const LineFormat* format, std::size_t fileCount)
{
    Format = format;
    FileCount = fileCount;
    MaxLine = format != nullptr ? format->MaxBytes(fileCount) : 0;
    Offsets.clear();
    ValueList.clear();
    Ends.clear();
    Used = 0;
}

void MatchBatch::Add(std::int64_t number, std::int64_t offset, std::span<const std::int64_t> values)
{
    Offsets.push_back(offset);
    if (Format == nullptr) {
        ValueList.insert(ValueList.end(), values.begin(), values.end());
        return;
    }
    if (Text.size() - Used < MaxLine) {
        Text.resize(std::max(Text.size() * 2, Used + MaxLine * 64));
    }
    char* const start = Text.data() + Used;
    Used += static_cast<std::size_t>(Format->Put(start, number, offset, values) - start);
    Ends.push_back(static_cast<std::uint32_t>(Used));
}

} // namespace marvek
