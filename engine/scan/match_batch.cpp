#include "scan/match_batch.h"

#include <algorithm>
#include <cstring>

namespace marvek {

void MatchBatch::Reset(const LineFormat* format, std::size_t fileCount, std::size_t textBytes)
{
    Format = format;
    FileCount = fileCount;
    MaxLine = format != nullptr ? format->MaxBytes(fileCount) : 0;
    Offsets.clear();
    ValueList.clear();
    LaneList.clear();
    Ends.clear();
    Used = 0;
    if (format != nullptr && Room < textBytes + MaxLine * 64) {
        Room = textBytes + MaxLine * 64;
        Text.reset(new char[Room]);
    }
}

void MatchBatch::AddTyped(std::int64_t number, std::int64_t offset, std::size_t lane,
                          std::span<const std::uint64_t> values)
{
    LaneList.resize(Offsets.size(), 0);
    LaneList.push_back(static_cast<std::uint32_t>(lane));
    Add(number, offset, values);
}

void MatchBatch::Add(std::int64_t number, std::int64_t offset, std::span<const std::uint64_t> values)
{
    Offsets.push_back(offset);
    if (Format == nullptr) {
        ValueList.insert(ValueList.end(), values.begin(), values.end());
        return;
    }
    if (Room - Used < MaxLine) {
        const std::size_t room = std::max(Room * 2, Used + MaxLine * 64);
        std::unique_ptr<char[]> text(new char[room]);
        if (Used > 0) {
            std::memcpy(text.get(), Text.get(), Used);
        }
        Text = std::move(text);
        Room = room;
    }
    char* const start = Text.get() + Used;
    char* const end = LaneList.size() == Offsets.size()
                          ? Format->PutTyped(start, number, offset, LaneList.back(), values)
                          : Format->Put(start, number, offset, values);
    Used += static_cast<std::size_t>(end - start);
    Ends.push_back(static_cast<std::uint32_t>(Used));
}

} // namespace marvek
