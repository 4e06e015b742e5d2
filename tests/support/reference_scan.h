#pragma once

#include <cstdint>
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
    int method = 1;      // 1 Zero, 2 Exact, 3 Difference
    int zeroFile = 1;
    std::int64_t zeroValue = 0;
    double exact[2] = {0, 0};

    std::string report;  // empty when nothing matched
    std::vector<Tick> ticks;
    std::int64_t matches = 0;

    void run(const std::vector<std::uint8_t>& file1, const std::vector<std::uint8_t>& file2);
};
