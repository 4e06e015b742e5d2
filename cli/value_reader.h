#pragma once

#include "scan/value_type.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reads the values of the command line for one value type: whole numbers in
// decimal or in hex with 0x, negative only for a signed type, each within
// the type's range. A refusal names the option and the text, and the way
// out where there is one ("try --width 2").
class ValueReader {
public:
    explicit ValueReader(const marvek::ValueType& type) : Type(type) {}

    // The values of --zero (one) or --exact (two); nothing, with the refusal
    // in `refusal`. Every text must be a number before any is checked
    // against the range, so that a forgotten value, which takes a file name
    // for one, is named as such.
    std::optional<std::vector<std::int64_t>> Values(const std::string& option, const std::vector<std::string>& texts,
                                                    std::string& refusal) const;
    // N of --increased-by and --decreased-by: from 1 to the type's largest.
    std::optional<std::int64_t> Amount(const std::string& option, const std::string& text, std::string& refusal) const;
    // The values of --values, one per input file; nothing stands for `*`.
    std::optional<std::vector<std::optional<std::int64_t>>> List(const std::string& text, std::size_t inputs,
                                                                 std::string& refusal) const;

private:
    std::string TypeName() const;
    std::string RangeText(std::int64_t low) const;
    std::string WayOut(const std::string& text, std::int64_t value) const;

    marvek::ValueType Type;
};
