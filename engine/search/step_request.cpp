#include "search/step_request.h"

#include "report/value_text.h"

namespace marvek {

bool StepRequest::TakesOperand(Test test)
{
    switch (test) {
    case Test::IncreasedBy:
    case Test::DecreasedBy:
    case Test::Values:
    case Test::ZeroInFile1:
    case Test::ZeroInFile2: return true;
    default: return false;
    }
}

MatchRule StepRequest::Rule(const ValueType& type) const
{
    const auto value = [&type](std::int64_t v) { return MatchRule::Number::Of(type, type.RawOf(v)); };
    if (Kind == Test::Values) {
        return MatchRule(Test::Values, {Exact ? std::optional(value(Before)) : std::nullopt, std::optional(value(Operand))});
    }
    if (Kind == Test::ZeroInFile1 || Kind == Test::ZeroInFile2) {
        return MatchRule(Kind, value(Operand));
    }
    return MatchRule(Kind, MatchRule::Number::Whole(static_cast<std::uint64_t>(Operand)));
}

std::string StepRequest::TestText() const
{
    switch (Kind) {
    case Test::Differ: return "changed";
    case Test::Unchanged: return "unchanged";
    case Test::Increased: return "increased";
    case Test::Decreased: return "decreased";
    case Test::IncreasedBy: return "increased by " + std::to_string(Operand);
    case Test::DecreasedBy: return "decreased by " + std::to_string(Operand);
    case Test::Values:
        return Exact ? "was " + std::to_string(Before) + ", now " + std::to_string(Operand)
                     : "equals " + std::to_string(Operand);
    case Test::ZeroInFile1: return "was " + std::to_string(Operand) + ", now not";
    case Test::ZeroInFile2: return "now " + std::to_string(Operand) + ", was not";
    }
    return "?";
}

std::optional<std::string> StepRequest::CheckNumbers(const ValueType& type) const
{
    if (Kind == Test::IncreasedBy || Kind == Test::DecreasedBy) {
        if (Operand < 1 || static_cast<std::uint64_t>(Operand) > ValueText::LargestAmount(type)) {
            return "The amount must be " + ValueText::AmountRangeText(type, 1);
        }
        return std::nullopt;
    }
    const bool valued = Kind == Test::Values || Kind == Test::ZeroInFile1 || Kind == Test::ZeroInFile2;
    if ((valued && !type.Holds(Operand)) || (Kind == Test::Values && Exact && !type.Holds(Before))) {
        return "The value must be " + ValueText::RangeText(type);
    }
    return std::nullopt;
}

} // namespace marvek
