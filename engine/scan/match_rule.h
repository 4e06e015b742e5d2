#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace marvek {

// What a position must hold to match, over the values of two or more files
// read at the same offset. Every test is a condition on each file's value
// given the value of the file before it, so one chain check serves all.
class MatchRule {
public:
    enum class Test {
        ZeroInFile1,  // file 1 holds Operand, file 2 does not
        ZeroInFile2,  // file 2 holds Operand, file 1 does not
        Values,       // file k holds Wanted[k], or anything where Wanted[k] is empty
        Differ,       // each value differs from the one before it
        Unchanged,    // each value equals the one before it
        Increased,    // each value is greater than the one before it
        Decreased,    // each value is smaller than the one before it
        IncreasedBy,  // each value is Operand more than the one before it
        DecreasedBy,  // each value is Operand less than the one before it
    };

    MatchRule() = default;
    MatchRule(Test test, std::int64_t operand = 0, std::vector<std::optional<std::int64_t>> wanted = {})
        : Kind(test), Operand(operand), Wanted(std::move(wanted))
    {
    }
    // A rule that no position can pass (a wanted value no window can hold).
    static MatchRule Never()
    {
        MatchRule rule;
        rule.Impossible = true;
        return rule;
    }

    Test Kind = Test::Differ;
    std::int64_t Operand = 0;
    std::vector<std::optional<std::int64_t>> Wanted;
    bool Impossible = false;

    // The condition on file `k`'s value `value`, given `previous`, the value
    // of file k - 1 (unused for k = 0).
    template <Test T>
    bool Accepts(std::size_t k, std::int64_t previous, std::int64_t value) const
    {
        if constexpr (T == Test::Values) {
            return k >= Wanted.size() || !Wanted[k] || *Wanted[k] == value;
        } else {
            if (k == 0) {
                return true;
            }
            if constexpr (T == Test::ZeroInFile1) {
                return previous == Operand && value != Operand;
            } else if constexpr (T == Test::ZeroInFile2) {
                return value == Operand && previous != Operand;
            } else if constexpr (T == Test::Differ) {
                return value != previous;
            } else if constexpr (T == Test::Unchanged) {
                return value == previous;
            } else if constexpr (T == Test::Increased) {
                return value > previous;
            } else if constexpr (T == Test::Decreased) {
                return value < previous;
            } else if constexpr (T == Test::IncreasedBy) {
                return value - previous == Operand;
            } else {
                return previous - value == Operand;
            }
        }
    }

    // The whole test on the values of every file at one position.
    bool Matches(std::span<const std::int64_t> values) const;

    // True when every match needs files 1 and 2 to differ at the position, so
    // that a scan may skip the windows where their bytes are equal.
    bool NeedsFirstPairToDiffer() const;
};

} // namespace marvek
