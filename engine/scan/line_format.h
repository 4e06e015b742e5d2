#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace marvek {

// How a sink that writes each match as a line of text wants the line, so
// that the threads of a scan can write it as they find the match. The line
// is everything but the match's running number, which only the sink knows:
// the sink puts the number in front when it takes the line.
class LineFormat {
public:
    virtual ~LineFormat() = default;
    // The most bytes the line of a match with `fileCount` values takes.
    virtual std::size_t MaxBytes(std::size_t fileCount) const = 0;
    // Writes the line at `out` (MaxBytes of room) and returns its end.
    virtual char* Put(char* out, std::int64_t offset, std::span<const std::int64_t> values) const = 0;
};

} // namespace marvek
