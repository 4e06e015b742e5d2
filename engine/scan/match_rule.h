#pragma once

#include "text/value_type.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace marvek {

// What a position must hold to match, over the values of two or more files
// read at the same offset. Every test is a condition on each file's value
// given the value it is compared with: the one of the file before it, or
// with AgainstFirst the one of file 1; so one chain check serves all.
//
// The conditions compare values in one of two forms (see ValueType): the
// key of an integer or a BCD value, or the double of a float. For floats,
// Tolerance widens every comparison: two values within it of each other
// count as equal, so "increased" means by more than it. A value that is not
// comparable (a NaN, a BCD byte with a nibble above 9) matches nothing.
class MatchRule {
public:
    enum class Test {
        ZeroInFile1,       // file 1 holds Operand, file 2 does not
        ZeroInFile2,       // file 2 holds Operand, file 1 does not
        Values,            // file k holds Wanted[k], or anything where Wanted[k] is empty
        Differ,            // each value differs from the one it is compared with
        Unchanged,         // each value equals the one it is compared with
        Increased,         // each value is greater than the one it is compared with
        Decreased,         // each value is smaller than the one it is compared with
        IncreasedBy,       // each value is Operand more than the one it is compared with
        DecreasedBy,       // each value is Operand less than the one it is compared with
        NotIncreased,      // each value is at most the one it is compared with
        NotDecreased,      // each value is at least the one it is compared with
        ChangedByAtLeast,  // each value differs from the one it is compared with by Operand or more
        ChangedBy,         // each value differs from the one it is compared with by exactly Operand
        Below,             // every value is less than Operand
        Above,             // every value is greater than Operand
        Between,           // every value is from Operand to Upper, both included
        Every,             // every window, comparable or not: reads the values; stays last
    };

    // Calls `f.template operator()<T>()` with the test `test` as T: the one
    // switch from a test to the code made for it (the kernel's, the chain's).
    template <class F>
    static decltype(auto) WithTest(Test test, F&& f)
    {
        return WithTestFrom<0>(test, f);
    }

    // A number a rule compares values with, in both forms: Key for integer
    // and BCD types, Real for floats. An operand that is a value of the type
    // comes from Of; an amount (the N of "increased by N") is a plain
    // number in the form of the type.
    struct Number {
        std::uint64_t Key = 0;
        double Real = 0;

        static Number Of(const ValueType& type, std::uint64_t raw)
        {
            return type.IsFloat() ? Number{0, type.Real(raw)} : Number{type.Key(raw), 0};
        }
        static Number Whole(std::uint64_t amount) { return Number{amount, static_cast<double>(amount)}; }
        static Number Fraction(double amount) { return Number{0, amount}; }
        template <class N>
        N As() const
        {
            if constexpr (std::is_same_v<N, double>) {
                return Real;
            } else {
                return Key;
            }
        }
        bool operator==(const Number&) const = default;
    };

    MatchRule() = default;
    explicit MatchRule(Test test) : Kind(test) {}
    MatchRule(Test test, Number operand) : Kind(test), Operand(operand) {}
    MatchRule(Test test, std::vector<std::optional<Number>> wanted) : Kind(test), Wanted(std::move(wanted)) {}
    // A rule that no position can pass (a wanted value no window can hold).
    static MatchRule Never()
    {
        MatchRule rule;
        rule.Impossible = true;
        return rule;
    }

    Test Kind = Test::Differ;
    Number Operand;
    Number Upper;  // the top of Between
    std::vector<std::optional<Number>> Wanted;
    double Tolerance = 0;      // floats only; 0 or more
    bool AgainstFirst = false;  // relative tests (StepRow::Relative) compare each file with file 1
    bool Impossible = false;

    // The condition on file `k`'s value `value` (a key or a double), given
    // `other`, the value of the file it is compared with (unused for k = 0).
    // Both are comparable values.
    template <Test T, class N>
    bool Accepts(std::size_t k, N other, N value) const
    {
        if constexpr (T == Test::Every) {
            return true;
        } else if constexpr (T == Test::Values) {
            return k >= Wanted.size() || !Wanted[k] || Same(Wanted[k]->template As<N>(), value);
        } else if constexpr (T == Test::Below) {
            return Exceeds(Operand.As<N>(), value);
        } else if constexpr (T == Test::Above) {
            return Exceeds(value, Operand.As<N>());
        } else if constexpr (T == Test::Between) {
            return !Exceeds(Operand.As<N>(), value) && !Exceeds(value, Upper.As<N>());
        } else {
            if (k == 0) {
                return true;
            }
            const N operand = Operand.As<N>();
            if constexpr (T == Test::ZeroInFile1) {
                return Same(other, operand) && !Same(value, operand);
            } else if constexpr (T == Test::ZeroInFile2) {
                return Same(value, operand) && !Same(other, operand);
            } else if constexpr (T == Test::Differ) {
                return !Same(value, other);
            } else if constexpr (T == Test::Unchanged) {
                return Same(value, other);
            } else if constexpr (T == Test::Increased) {
                return Exceeds(value, other);
            } else if constexpr (T == Test::Decreased) {
                return Exceeds(other, value);
            } else if constexpr (T == Test::NotIncreased) {
                return !Exceeds(value, other);
            } else if constexpr (T == Test::NotDecreased) {
                return !Exceeds(other, value);
            } else if constexpr (T == Test::IncreasedBy) {
                return DiffersBy(value, other, operand);
            } else if constexpr (T == Test::DecreasedBy) {
                return DiffersBy(other, value, operand);
            } else if constexpr (T == Test::ChangedBy) {
                if constexpr (std::is_same_v<N, double>) {
                    return value >= other ? DiffersBy(value, other, operand) : DiffersBy(other, value, operand);
                } else {
                    return (value >= other ? value - other : other - value) == operand;
                }
            } else {
                static_assert(T == Test::ChangedByAtLeast, "every test has its condition");
                return value >= other ? AtLeast(value, other, operand) : AtLeast(other, value, operand);
            }
        }
    }

    // The whole test on the raw values of every file at one position.
    bool Matches(const ValueType& type, std::span<const std::uint64_t> values) const;

    // True when every match needs files 1 and 2 to differ at the position, so
    // that a scan may skip the windows where their bytes are equal.
    bool NeedsFirstPairToDiffer(const ValueType& type) const;

private:
    template <int I, class F>
    static decltype(auto) WithTestFrom(Test test, F& f)
    {
        constexpr Test Tried = static_cast<Test>(I);
        if constexpr (Tried == Test::Every) {
            return f.template operator()<Tried>();
        } else {
            if (test == Tried) {
                return f.template operator()<Tried>();
            }
            return WithTestFrom<I + 1>(test, f);
        }
    }

    // a equals b: for floats within the tolerance (+0 equals -0).
    template <class N>
    bool Same(N a, N b) const
    {
        if constexpr (std::is_same_v<N, double>) {
            // Both compares, without a branch between them: which one holds
            // is as unforeseeable as the values.
            return (a == b) | (std::fabs(a - b) <= Tolerance);
        } else {
            return a == b;
        }
    }
    // a is greater than b: for floats by more than the tolerance. Equal
    // infinities differ by nothing.
    template <class N>
    bool Exceeds(N a, N b) const
    {
        if constexpr (std::is_same_v<N, double>) {
            return a != b && a - b > Tolerance;
        } else {
            return a > b;
        }
    }
    // `high` is `amount` more than `low`.
    template <class N>
    bool DiffersBy(N high, N low, N amount) const
    {
        if constexpr (std::is_same_v<N, double>) {
            return Same(high == low ? 0.0 : high - low, amount);
        } else {
            return (high >= low) & (high - low == amount);
        }
    }
    // `high`, at least `low`, is `amount` or more above it.
    template <class N>
    bool AtLeast(N high, N low, N amount) const
    {
        if constexpr (std::is_same_v<N, double>) {
            const double difference = high == low ? 0.0 : high - low;
            return difference >= amount || Same(difference, amount);
        } else {
            return high - low >= amount;
        }
    }
};

} // namespace marvek
