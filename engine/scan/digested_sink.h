#pragma once

#include "scan/match_digest.h"
#include "scan/match_sink.h"

namespace marvek {

// Hands every match on to another sink and adds it to a digest on the way:
// the one-thread scan's record of what it delivered, to tell later whether
// the files still give the same matches.
class DigestedSink : public MatchSink {
public:
    DigestedSink(MatchSink& inner, MatchDigest& digest) : Inner(inner), Digest(digest) {}

    void OnMatch(std::int64_t offset, std::span<const std::uint64_t> values) override
    {
        Digest.Add(offset, 0, values);
        Inner.OnMatch(offset, values);
    }
    void OnTypedMatch(std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values) override
    {
        Digest.Add(offset, lane, values);
        Inner.OnTypedMatch(offset, lane, values);
    }
    bool Stopped() const override { return Inner.Stopped(); }

private:
    MatchSink& Inner;
    MatchDigest& Digest;
};

} // namespace marvek
