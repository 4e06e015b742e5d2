#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace marvek {

// A fingerprint of the matches a scan delivered: how many, and a sum over
// them of a hash of each match's offset, lane and values. A match is named
// by its offset and lane, so the sum does not depend on the order in which
// the threads of a scan add their matches, nor on how the scan was cut into
// chunks: two scans of the same files with the same settings agree, and a
// scan of files that read otherwise where it matters almost surely does not.
// It costs a multiplication a value, where hashing the bytes read would
// cost a pass over every one of them.
class MatchDigest {
public:
    void Add(std::int64_t offset, std::size_t lane, std::span<const std::uint64_t> values)
    {
        // Each value times an odd factor of the match's own, mixed from its
        // offset and lane: the products do not wait for one another, a value
        // that moved moves the sum, and two matches' values that trade
        // places do too.
        std::uint64_t at = static_cast<std::uint64_t>(offset) * 0x9E3779B97F4A7C15ull +
                           static_cast<std::uint64_t>(lane) * 0xC2B2AE3D27D4EB4Full;
        at ^= at >> 29;
        const std::uint64_t factor = (at * 0xBF58476D1CE4E5B9ull) | 1;
        std::uint64_t sum = at;
        std::uint64_t seed = 0;
        for (const std::uint64_t value : values) {
            seed += 0xD6E8FEB86659FD93ull;
            sum += (value + seed) * factor;
        }
        Sum += sum;
        ++Matches;
    }
    // Takes in the matches another digest holds.
    void Merge(const MatchDigest& other)
    {
        Sum += other.Sum;
        Matches += other.Matches;
    }
    void Clear() { *this = MatchDigest{}; }
    std::int64_t Count() const { return Matches; }

    friend bool operator==(const MatchDigest&, const MatchDigest&) = default;

private:
    std::uint64_t Sum = 0;
    std::int64_t Matches = 0;
};

} // namespace marvek
