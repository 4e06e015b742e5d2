#pragma once

#include <cstdint>
#include <span>

namespace marvek {

// Where a scan delivers its matches, in offset order: the 0-based offset and
// the value of every file there. Stopped() ends the scan early (a report
// that could not be written).
class MatchSink {
public:
    virtual ~MatchSink() = default;
    virtual void OnMatch(std::int64_t offset, std::span<const std::int64_t> values) = 0;
    virtual bool Stopped() const { return false; }
};

} // namespace marvek
