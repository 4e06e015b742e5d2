#pragma once

#include "scan/match_rule.h"
#include "text/value_type.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reads the values of the command line for one value type, as raw bits of
// the type: for integers whole numbers in decimal or in hex with 0x,
// negative only for a signed type; for floats decimal numbers with an
// optional exponent, or inf, rounded to the type; for BCD decimal digits.
// Each must lie within the type's range. A refusal names the option and the
// text, and the way out where there is one ("try --width 2"); a scan over
// several types, whose types are not chosen by those options, is told only
// why the value does not fit.
class ValueReader {
public:
    enum class WaysOut { Told, Left };
    explicit ValueReader(const marvek::ValueType& type, WaysOut ways = WaysOut::Told) : Type(type), Ways(ways) {}

    // The values of --zero (one), --exact (two), --below or --above (one);
    // nothing, with the refusal in `refusal`. Every text must be a number
    // before any is checked against the range, so that a forgotten value,
    // which takes a file name for one, is named as such.
    std::optional<std::vector<std::uint64_t>> Values(const std::string& option, const std::vector<std::string>& texts,
                                                     std::string& refusal) const;
    // LOW:HIGH of --between, LOW not above HIGH.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> Bounds(const std::string& option, const std::string& text,
                                                                  std::string& refusal) const;
    // N of --increased-by and --decreased-by (from 1, or above 0 for a
    // float) and of --changed-by-at-least (from 0): up to the type's largest.
    std::optional<marvek::MatchRule::Number> Amount(const std::string& option, const std::string& text,
                                                    std::uint64_t low, std::string& refusal) const;
    // The values of --values, one per input file; nothing stands for `*`.
    std::optional<std::vector<std::optional<std::uint64_t>>> List(const std::string& text, std::size_t inputs,
                                                                  std::string& refusal) const;
    // T of --tolerance: 0 or more.
    static std::optional<double> Tolerance(const std::string& text, std::string& refusal);
    // The OFFSET=VALUE[,...] of --patch and --cheat with each value of a
    // float or BCD type as the hex of its raw bits, which the patch and
    // the cheat write as an unsigned integer of the same width and order;
    // integers are left to them as typed. `shown`, where given, gets each
    // float or BCD value as the program shows it ("1.5"), for a cheat's name.
    std::optional<std::string> Edits(const std::string& option, const std::string& edits, std::string& refusal,
                                     std::vector<std::string>* shown = nullptr) const;

private:
    // The raw bits of one value, or the reason it is none; `notANumber`
    // tells a text that is no number of the type at all.
    std::optional<std::uint64_t> One(const std::string& text, std::string& why, bool& notANumber) const;
    std::string WayOut(const std::string& text, std::int64_t value) const;

    marvek::ValueType Type;
    WaysOut Ways;
};
