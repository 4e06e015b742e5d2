/*
 * Stores matches as parallel lists, with their text packed end to end in one raw buffer that grows
 * by copying. Reset fixes the format and must come before matches are added. Add writes a whole
 * line, or the line without its number; in the second case NumberFrom later copies those lines
 * into another batch, putting a number before each.
 */
#include "scan/match_batch.h"

#include <algorithm>
#include <cstring>

namespace marvek {

void MatchBatch::Reset(const LineFormat* format, std::size_t fileCount, std::size_t textBytes, bool numbered)
{
    Format = format;
    Numbered = numbered;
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
    // Matches added earlier without a lane get lane 0, so that the new lane lands at its own
    // match's index. The list is then one longer than Offsets until Add appends the offset.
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
        Grow(MaxLine);
    }
    char* const start = Text.get() + Used;
    // The sizes agree only when AddTyped has just pushed this match's lane.
    const bool typed = LaneList.size() == Offsets.size();
    char* const end = !Numbered ? Format->PutRest(start, offset, typed ? LaneList.back() : 0, values, typed)
                      : typed   ? Format->PutTyped(start, number, offset, LaneList.back(), values)
                                : Format->Put(start, number, offset, values);
    Used += static_cast<std::size_t>(end - start);
    Ends.push_back(static_cast<std::uint32_t>(Used));
}

void MatchBatch::Grow(std::size_t bytes)
{
    // At least doubles, and leaves space for 64 longest lines: with Room 1000, Used 980 and
    // MaxLine 50 the new room is max(2000, 980 + 3200) = 4180.
    const std::size_t room = std::max(Room * 2, Used + std::max(bytes, MaxLine * 64));
    std::unique_ptr<char[]> text(new char[room]);
    if (Used > 0) {
        std::memcpy(text.get(), Text.get(), Used);
    }
    Text = std::move(text);
    Room = room;
}

void MatchBatch::NumberFrom(const MatchBatch& rests, std::int64_t first)
{
    // A number takes at most 20 digits and its comma.
    const std::size_t count = rests.Count();
    // All growth happens before `out` is taken, since Grow moves the text and would leave the
    // pointer dangling. Format must be set, as PutNumber is called on it.
    if (Room - Used < rests.Used + count * 21) {
        Grow(rests.Used + count * 21);
    }
    Offsets = rests.Offsets;
    LaneList = rests.LaneList;
    Ends.resize(count);
    char* out = Text.get() + Used;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < count; ++i) {
        out = Format->PutNumber(out, first + static_cast<std::int64_t>(i));
        const std::size_t end = rests.Ends[i];
        std::memcpy(out, rests.Text.get() + begin, end - begin);
        out += end - begin;
        begin = end;
        // Ends are recomputed because each number shifts what follows: rests of 2 and 3 bytes
        // numbered from 9 take "9," and "10,", so the ends 2 and 5 become 4 and 10.
        Ends[i] = static_cast<std::uint32_t>(out - Text.get());
    }
    Used = static_cast<std::size_t>(out - Text.get());
}

} // namespace marvek
