#pragma once

#include "scan/typed_offset.h"
#include "text/message.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace marvek {

// The offsets an earlier report of this tool lists, read in one pass: its
// header names the files, each line holds a number, an offset and one value
// per file. Lines end in CR LF or LF. The offsets must strictly increase,
// so that a scan can walk them in order.
//
// A report of a scan over several types ("# Offset Type File1 File2") has
// the short name of a type after each offset ("u16le"); its (offset, type)
// pairs must strictly increase by offset, then by the type's place in
// ValueType::Every(). This is the one reader of such a report: the search
// over several types and the ranking of its pairs both read it here.
class ListedOffsets {
public:
    // Lines longer than this are refused rather than buffered.
    static constexpr std::size_t MaxLine = 64 * 1024;

    // Status.
    const std::vector<std::int64_t>& Offsets() const { return List; }
    // Hands the list over, leaving this one empty.
    std::vector<std::int64_t> TakeOffsets() { return std::move(List); }
    std::size_t FileCount() const { return Files; }
    // Whether the report has the Type column; its pairs, each Lane the
    // index of its type in ValueType::Every().
    bool Typed() const { return IsTyped; }
    const std::vector<TypedOffset>& Pairs() const { return PairList; }
    std::vector<TypedOffset> TakePairs() { return std::move(PairList); }
    // With KeepValues set before Read: the values of line i (0-based, the
    // header not counted) as the report writes them, FileCount() of them.
    void KeepValues(bool keep) { Keep = keep; }
    std::span<const std::string> Values(std::size_t i) const
    {
        return std::span<const std::string>(ValueTexts).subspan(i * Files, Files);
    }

    // Actions.
    // Reads the report at `path`; on failure returns the message that names
    // the file, the line and the reason, and the list is left empty.
    std::optional<Message> Read(const std::string& path);

private:
    std::optional<Message> ReadLines(const std::string& path);
    std::optional<Message> ParseLine(const std::string& path, std::int64_t lineNumber, const char* begin,
                                     const char* end);

    std::optional<Message> TakeType(const std::string& path, std::int64_t lineNumber, const char*& at,
                                    const char* end, std::int64_t offset);

    std::vector<std::int64_t> List;
    std::vector<TypedOffset> PairList;
    std::vector<std::string> ValueTexts;
    std::size_t Files = 0;
    bool IsTyped = false;
    bool Keep = false;
};

} // namespace marvek
