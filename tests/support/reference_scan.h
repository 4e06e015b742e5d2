#pragma once

#include "scan/search_method.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// A deliberately naive scan written straight from the rules: one position at
// a time, each value built byte by byte, the progress check before the test.
// It yields the report text and, for every tick, its number and how many
// matches had been recorded before it.
struct ReferenceScan {
    struct Tick {
        std::int64_t number;
        std::int64_t matchesBefore;
        bool operator==(const Tick&) const = default;
    };

    int byteSize = 1;
    marvek::SearchMethod method = marvek::SearchMethod::Zero;
    int zeroFile = 1;
    std::int64_t zeroValue = 0;
    double exact[2] = {0, 0};
    std::int64_t amount = 1;                          // N of increased / decreased by N
    std::vector<std::optional<std::int64_t>> wanted;  // per file; empty for any value
    bool isSigned = false;
    bool bigEndian = false;
    int align = 1;
    std::int64_t rangeStart = 0;
    std::int64_t rangeEnd = std::numeric_limits<std::int64_t>::max();
    std::optional<std::vector<std::int64_t>> candidates;

    std::string report;  // empty when nothing matched
    std::vector<Tick> ticks;
    std::int64_t matches = 0;

    void run(const std::vector<std::vector<std::uint8_t>>& files);
    void run(const std::vector<std::uint8_t>& file1, const std::vector<std::uint8_t>& file2) { run({file1, file2}); }
};
