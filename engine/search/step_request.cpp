#include "search/step_request.h"

namespace marvek {

namespace {

std::string TypeName(const ValueType& type)
{
    return std::string(type.Signed ? "a signed " : "an unsigned ") + std::to_string(type.Width) + "-byte value";
}

} // namespace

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

MatchRule StepRequest::Rule() const
{
    if (Kind == Test::Values) {
        return MatchRule(Test::Values, 0,
                         {Exact ? std::optional<std::int64_t>(Before) : std::nullopt, std::optional<std::int64_t>(Operand)});
    }
    return MatchRule(Kind, Operand);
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
        if (Operand < 1 || Operand > type.Max()) {
            return "The amount must be from 1 to " + std::to_string(type.Max()) + " for " + TypeName(type);
        }
        return std::nullopt;
    }
    const bool valued = Kind == Test::Values || Kind == Test::ZeroInFile1 || Kind == Test::ZeroInFile2;
    if ((valued && !type.Holds(Operand)) || (Kind == Test::Values && Exact && !type.Holds(Before))) {
        return "The value must be from " + std::to_string(type.Min()) + " to " + std::to_string(type.Max()) + " for " +
               TypeName(type);
    }
    return std::nullopt;
}

} // namespace marvek
