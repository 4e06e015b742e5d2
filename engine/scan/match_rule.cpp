#include "scan/match_rule.h"

namespace marvek {

namespace {

template <MatchRule::Test T>
bool Chain(const MatchRule& rule, std::span<const std::int64_t> values)
{
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (!rule.Accepts<T>(k, k > 0 ? values[k - 1] : 0, values[k])) {
            return false;
        }
    }
    return true;
}

} // namespace

bool MatchRule::Matches(std::span<const std::int64_t> values) const
{
    if (Impossible) {
        return false;
    }
    switch (Kind) {
    case Test::ZeroInFile1: return Chain<Test::ZeroInFile1>(*this, values);
    case Test::ZeroInFile2: return Chain<Test::ZeroInFile2>(*this, values);
    case Test::Values: return Chain<Test::Values>(*this, values);
    case Test::Differ: return Chain<Test::Differ>(*this, values);
    case Test::Unchanged: return Chain<Test::Unchanged>(*this, values);
    case Test::Increased: return Chain<Test::Increased>(*this, values);
    case Test::Decreased: return Chain<Test::Decreased>(*this, values);
    case Test::IncreasedBy: return Chain<Test::IncreasedBy>(*this, values);
    case Test::DecreasedBy: return Chain<Test::DecreasedBy>(*this, values);
    }
    return false;
}

bool MatchRule::NeedsFirstPairToDiffer() const
{
    switch (Kind) {
    case Test::Unchanged: return false;
    case Test::IncreasedBy:
    case Test::DecreasedBy: return Operand != 0;
    case Test::Values: return Wanted.size() >= 2 && Wanted[0] && Wanted[1] && *Wanted[0] != *Wanted[1];
    default: return true;
    }
}

} // namespace marvek
