#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

// The choices a round of the search's differential check makes: drawn from
// a seeded generator (the test) or read from a fuzzer's bytes.
class RoundChoices {
public:
    virtual ~RoundChoices() = default;
    // A number from `low` to `high`, both included.
    virtual std::int64_t Pick(std::int64_t low, std::int64_t high) = 0;
    bool Chance(int percent) { return Pick(0, 99) < percent; }
};

class SeededChoices : public RoundChoices {
public:
    explicit SeededChoices(std::uint64_t seed) : Generator(seed) {}
    std::int64_t Pick(std::int64_t low, std::int64_t high) override;

private:
    std::mt19937_64 Generator;
};

// Eight bytes a choice while they last, then a generator seeded with what
// they held, so that every input makes a whole round.
class ByteChoices : public RoundChoices {
public:
    ByteChoices(const std::uint8_t* data, std::size_t size);
    std::int64_t Pick(std::int64_t low, std::int64_t high) override;

private:
    const std::uint8_t* Data;
    std::size_t Left;
    std::mt19937_64 Generator;
};

// One round: random states of `size` bytes (their contents, the value type,
// the alignment and the regions whose addresses it counts from, the range
// and the chosen stretches, a start from listed offsets), a search over
// them, and `operations` steps, undos, redos and changes of the settings
// (which run the steps again), as the search window makes them; after each,
// the candidates are compared with the naive reference scan's chain of
// steps. Empty when they always agreed; else what differed, and where.
// With `typed`, a search over several types (one, a few or all, aligned to
// a number or naturally), checked against one chain of one type a lane.
std::string RunSearchRound(RoundChoices& choices, std::int64_t size, int operations, bool typed = false);
