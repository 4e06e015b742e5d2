#pragma once

#include "scan/search_method.h"
#include "text/value_type.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// A deliberately naive scan written straight from the rules: one position at
// a time, each value copied out of the file with memcpy, the progress check
// before the test. It yields the report text and, for every tick, its number
// and how many matches had been recorded before it.
struct ReferenceScan {
    struct Tick {
        std::int64_t number;
        std::int64_t matchesBefore;
        bool operator==(const Tick&) const = default;
    };
    enum class Kind { Integer, Float, Bcd };
    // A number the methods compare with: `whole` for integers and BCD (any
    // 64-bit value, signed or not), `real` for floats.
    struct Number {
        __int128 whole = 0;
        double real = 0;
        Number() = default;
        template <std::integral I>
        Number(I value) : whole(value), real(static_cast<double>(value))
        {
        }
        static Number Real(double value)
        {
            Number n;
            n.real = value;
            return n;
        }
    };

    int byteSize = 1;
    Kind kind = Kind::Integer;
    marvek::SearchMethod method = marvek::SearchMethod::Zero;
    int zeroFile = 1;
    Number zeroValue;
    double exact[2] = {0, 0};                   // integers only, as the main window reads them
    Number amount = 1;                          // N of increased / decreased by N, changed by at least N
    std::vector<std::optional<Number>> wanted;  // per file; empty for any value
    Number low;                                 // V of below and above, LOW of between
    Number high;                                // HIGH of between
    double tolerance = 0;                       // floats: values this close count as equal
    bool againstFirst = false;                  // relative methods compare each file with file 1
    bool isSigned = false;
    bool bigEndian = false;

    // Reads values as `type` does: its width, kind, sign and byte order.
    void setType(const marvek::ValueType& type)
    {
        byteSize = type.Width;
        kind = type.IsFloat() ? Kind::Float : type.Number == marvek::ValueType::Kind::Bcd ? Kind::Bcd : Kind::Integer;
        isSigned = type.Signed && type.IsInteger();
        bigEndian = type.BigEndian;
    }
    int align = 1;
    // Offsets start <= offset < end that hold a console's memory from the
    // bus address `address` on: an offset there is aligned when its
    // address is. Any other offset counts from the file's start.
    struct Addressed {
        std::int64_t start = 0;
        std::int64_t end = 0;
        std::uint64_t address = 0;
    };
    std::vector<Addressed> addressed;
    std::int64_t rangeStart = 0;
    std::int64_t rangeEnd = std::numeric_limits<std::int64_t>::max();
    std::optional<std::vector<std::int64_t>> candidates;

    std::string report;  // empty when nothing matched
    std::vector<Tick> ticks;
    std::int64_t matches = 0;
    std::vector<std::int64_t> offsets;  // of the matches

    void run(const std::vector<std::vector<std::uint8_t>>& files);
    void run(const std::vector<std::uint8_t>& file1, const std::vector<std::uint8_t>& file2) { run({file1, file2}); }
};

// The reference of a scan over several types: `perType` holds one
// ReferenceScan a type, in the order of the lanes, with the same method and
// offsets; each runs alone and their lines are merged by offset, then lane,
// numbered again, with the type's name (`names`) after the offset.
std::string ReferenceTypedReport(std::vector<ReferenceScan>& perType, const std::vector<std::string>& names,
                                 const std::vector<std::vector<std::uint8_t>>& files);
