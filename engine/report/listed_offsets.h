#pragma once

#include "text/message.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marvek {

// The offsets an earlier report of this tool lists, read in one pass: its
// header names the files, each line holds a number, an offset and one value
// per file. Lines end in CR LF or LF. The offsets must strictly increase,
// so that a scan can walk them in order.
class ListedOffsets {
public:
    // Lines longer than this are refused rather than buffered.
    static constexpr std::size_t MaxLine = 64 * 1024;

    // Status.
    const std::vector<std::int64_t>& Offsets() const { return List; }
    // Hands the list over, leaving this one empty.
    std::vector<std::int64_t> TakeOffsets() { return std::move(List); }
    std::size_t FileCount() const { return Files; }

    // Actions.
    // Reads the report at `path`; on failure returns the message that names
    // the file, the line and the reason, and the list is left empty.
    std::optional<Message> Read(const std::string& path);

private:
    std::optional<Message> ReadLines(const std::string& path);
    std::optional<Message> ParseLine(const std::string& path, std::int64_t lineNumber, const char* begin,
                                     const char* end);

    std::vector<std::int64_t> List;
    std::size_t Files = 0;
};

} // namespace marvek
