#pragma once

#include "scan/line_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace marvek {

// The matches one thread of a scan found in a stretch of a chunk, in offset
// order, kept until the sink takes them: their offsets, and either the line
// of each in the sink's LineFormat or, for a sink without one, their values.
class alignas(128) MatchBatch {
public:
    // Empties the batch for matches of `fileCount` values; `format` may be
    // null. The memory is kept for the next matches; with a format, room for
    // `textBytes` bytes of lines and 64 more lines is made at once.
    // Unless `numbered`, each line is written without its number (PutRest).
    void Reset(const LineFormat* format, std::size_t fileCount, std::size_t textBytes = 0, bool numbered = true);
    // Fills the batch, reset numbered, with the lines of `rests`, a batch
    // without numbers, numbered from `first` on.
    void NumberFrom(const MatchBatch& rests, std::int64_t first);

    // A match; `number` is its line's number, used only with a format.
    void Add(std::int64_t number, std::int64_t offset, std::span<const std::uint64_t> values);
    // A match of lane `lane` of a scan over several types.
    void AddTyped(std::int64_t number, std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values);

    // Status.
    std::size_t Count() const { return Offsets.size(); }
    std::int64_t Offset(std::size_t i) const { return Offsets[i]; }
    // The lane of match i: 0 for a scan of one type.
    std::size_t Lane(std::size_t i) const { return LaneList.empty() ? 0 : LaneList[i]; }
    // Without a format: the values of match i.
    std::span<const std::uint64_t> Values(std::size_t i) const
    {
        return std::span<const std::uint64_t>(ValueList).subspan(i * FileCount, FileCount);
    }
    // With a format: the lines of matches first <= i < last, one after
    // the other.
    std::string_view Lines(std::size_t first, std::size_t last) const
    {
        const std::size_t begin = first == 0 ? 0 : Ends[first - 1];
        const std::size_t end = last == 0 ? 0 : Ends[last - 1];
        return std::string_view(Text.get() + begin, end - begin);
    }
    // The bytes the batch holds, to keep it below a bound.
    std::size_t Bytes() const { return Offsets.size() * sizeof(std::int64_t) + ValueList.size() * sizeof(std::uint64_t) + Used; }

private:
    // Room for `bytes` more bytes of lines.
    void Grow(std::size_t bytes);

    const LineFormat* Format = nullptr;
    bool Numbered = true;
    std::size_t FileCount = 0;
    std::size_t MaxLine = 0;
    std::vector<std::int64_t> Offsets;
    std::vector<std::uint64_t> ValueList;
    std::vector<std::uint32_t> LaneList;  // empty unless a match had a lane
    std::unique_ptr<char[]> Text;  // grown without being cleared
    std::size_t Room = 0;
    std::size_t Used = 0;
    std::vector<std::uint32_t> Ends;
};

} // namespace marvek
