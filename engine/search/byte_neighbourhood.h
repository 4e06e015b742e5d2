#pragma once

#include "io/page_cache.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace marvek {

// The bytes around one candidate in every state: 64 bytes in rows of 16,
// starting a row before the candidate's, each byte marked where the states
// disagree and where it belongs to the candidate's window.
class ByteNeighbourhood {
public:
    static constexpr int Bytes = 64;
    static constexpr int RowBytes = 16;

    struct Cell {
        unsigned char Byte = 0;
        bool Present = false;          // false past the end of the state
        bool Differs = false;              // not every readable state holds the same byte here
        bool ChangedFromPrevious = false;  // differs from the readable state before this one
        bool InWindow = false;         // one of the candidate's bytes
    };
    using Row = std::array<Cell, Bytes>;

    // Reads the neighbourhood of the window of `width` bytes at `offset`
    // from each state's cache (a null cache is a state that cannot be read).
    void Read(std::int64_t offset, int width, const std::vector<PageCache*>& states);
    void Clear();

    bool Empty() const { return States.empty(); }
    std::int64_t Offset() const { return Candidate; }
    int Width() const { return WindowBytes; }
    // The offset of the first byte shown.
    std::int64_t First() const { return FirstByte; }
    const std::vector<Row>& Rows() const { return States; }
    // Why a state's bytes could not be read; empty when they could.
    const std::vector<std::string>& Errors() const { return Faults; }

private:
    std::int64_t Candidate = 0;
    int WindowBytes = 1;
    std::int64_t FirstByte = 0;
    std::vector<Row> States;
    std::vector<std::string> Faults;
};

} // namespace marvek
