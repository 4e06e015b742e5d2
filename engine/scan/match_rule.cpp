/*
 * Tests one position's values against a rule, and works out whether equal values in files 1 and 2
 * rule out a match. Matches picks the number form from the type, then ChainOf picks the test, so
 * Chain runs with both fixed at compile time. Chain stops at the first file that fails.
 */
#include "scan/match_rule.h"

namespace marvek {

namespace {

template <MatchRule::Test T, class N>
bool Chain(const MatchRule& rule, const ValueType& type, std::span<const std::uint64_t> values)
{
    N first{};
    N previous{};
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (T != MatchRule::Test::Every && !type.Comparable(values[k])) {
            return false;
        }
        N value{};
        if constexpr (std::is_same_v<N, double>) {
            value = type.Real(values[k]);
        } else {
            value = type.Key(values[k]);
        }
        // For file 1 the compared value is still a zero placeholder, which Accepts does not use.
        // With IncreasedBy 5, the values 10, 15, 20 pass against the previous file but fail with
        // AgainstFirst, as 20 - 10 is 10.
        if (!rule.Accepts<T, N>(k, rule.AgainstFirst ? first : previous, value)) {
            return false;
        }
        first = k == 0 ? value : first;
        previous = value;
    }
    return true;
}

template <class N>
bool ChainOf(const MatchRule& rule, const ValueType& type, std::span<const std::uint64_t> values)
{
    return MatchRule::WithTest(rule.Kind,
                               [&]<MatchRule::Test T>() { return Chain<T, N>(rule, type, values); });
}

} // namespace

bool MatchRule::Matches(const ValueType& type, std::span<const std::uint64_t> values) const
{
    if (Impossible) {
        return false;
    }
    return type.IsFloat() ? ChainOf<double>(*this, type, values) : ChainOf<std::uint64_t>(*this, type, values);
}

// False is the cautious answer, as it only forgoes skipping. AgainstFirst plays no part: file 2 is
// compared with file 1 either way.
bool MatchRule::NeedsFirstPairToDiffer(const ValueType& type) const
{
    // Equal bytes are equal values: the question is whether a position whose
    // files 1 and 2 hold the same value can pass.
    const bool real = type.IsFloat();
    switch (Kind) {
    case Test::Differ:
    case Test::Increased:
    case Test::Decreased:
    case Test::ZeroInFile1:
    case Test::ZeroInFile2: return true;
    case Test::IncreasedBy:
    case Test::DecreasedBy:
    // Equal values differ by 0, which passes when the amount itself counts as 0: an amount of 0.25
    // with tolerance 0.5 does.
    case Test::ChangedBy: return real ? !(std::fabs(Operand.Real) <= Tolerance) : Operand.Key != 0;
    case Test::ChangedByAtLeast: return real ? Operand.Real > Tolerance : Operand.Key != 0;
    case Test::Values: {
        // A file without a wanted value accepts anything, so an equal pair can pass.
        if (Wanted.size() < 2 || !Wanted[0] || !Wanted[1]) {
            return false;
        }
        if (!real) {
            return Wanted[0]->Key != Wanted[1]->Key;
        }
        // One value within the tolerance of both wanted ones.
        const double a = Wanted[0]->Real;
        const double b = Wanted[1]->Real;
        // Wanted 1.0 and 2.0 with tolerance 0.5 are both met by 1.5, so equal files can match.
        return !(a == b || std::fabs(a - b) <= 2 * Tolerance);
    }
    default: return false;
    }
}

} // namespace marvek
