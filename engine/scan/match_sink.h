#pragma once

#include "scan/line_format.h"
#include "scan/match_batch.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace marvek {

// Where a scan delivers its matches, in offset order: the 0-based offset and
// the value of every file there. Stopped() ends the scan early (a report
// that could not be written).
//
// A sink that writes each match as a line may give the scan its Lines()
// format; a threaded scan then has the line written by the thread that found
// the match and hands the lines over with OnLines, on the scan's own thread,
// in offset order, instead of calling OnMatch.
class MatchSink {
public:
    virtual ~MatchSink() = default;
    virtual void OnMatch(std::int64_t offset, std::span<const std::uint64_t> values) = 0;
    // A match of a scan over several types: `lane` is the index of its
    // type among ScanSettings::Lanes. A sink that ignores types takes it as
    // a match at the offset.
    virtual void OnTypedMatch(std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values)
    {
        (void)lane;
        OnMatch(offset, values);
    }
    virtual bool Stopped() const { return false; }
    virtual const LineFormat* Lines() const { return nullptr; }
    // Matches first <= i < last of `batch`, written in the Lines() format.
    virtual void OnLines(const MatchBatch& batch, std::size_t first, std::size_t last)
    {
        (void)batch;
        (void)first;
        (void)last;
    }
};

} // namespace marvek
