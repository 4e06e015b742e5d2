/*
 * Turns the numbers typed for a step into a MatchRule, or into a message saying why they do not
 * fit the value type. CheckNumbers decides whether the text is usable; Rule asks it first, then
 * reads the same text again to build the rule. Both take from StepOf which numbers a test needs,
 * so their branches have to stay in step.
 */
#include "search/step_request.h"

#include "report/value_text.h"
#include "scan/step_table.h"
#include "text/whole_number.h"

namespace marvek {

namespace {

using Test = StepRequest::Test;

std::uint64_t LowestAmount(Test test) { return StepOf(test).LowestAmount; }

// Digits of a whole number, in range or not.
bool IsWholeNumber(const std::string& text)
{
    return WholeNumber::Read(text).Result() != WholeNumber::Status::NotANumber;
}

// Why `text` is no value of `type`. An integer type keeps its plain range
// message for a whole number outside it.
std::optional<std::string> CheckValue(const ValueType& type, const std::string& text)
{
    std::string why;
    if (ValueText::Read(type, text, why)) {
        return std::nullopt;
    }
    if (type.IsInteger() && IsWholeNumber(text)) {
        return "The value must be " + ValueText::RangeText(type);
    }
    return "The value \"" + text + "\" " + why;
}

std::optional<std::string> CheckAmount(const ValueType& type, Test test, const std::string& text)
{
    std::string why;
    if (ValueText::ReadAmount(type, text, LowestAmount(test), why)) {
        return std::nullopt;
    }
    // The range quoted starts at the test's own lowest amount, so the same text can pass for one
    // test and fail for another.
    if (!type.IsFloat() && IsWholeNumber(text)) {
        return "The amount must be " + ValueText::AmountRangeText(type, LowestAmount(test));
    }
    return "The amount \"" + text + "\" " + why;
}

} // namespace

bool StepRequest::TakesOperand(Test test) { return StepOf(test).TakesOperand(); }

bool StepRequest::TakesBefore(Test test, bool exact) { return StepOf(test, exact).TakesBefore(); }

bool StepRequest::TakesAmount(Test test) { return StepOf(test).Takes == StepOperand::Amount; }

MatchRule StepRequest::Rule(const ValueType& type, double tolerance) const
{
    // A message here means the numbers are unusable, so the fallbacks further down do not stand in
    // for text that failed the check.
    if (CheckNumbers(type)) {
        return MatchRule::Never();
    }
    std::string why;
    const auto value = [&](const std::string& text) {
        return MatchRule::Number::Of(type, ValueText::Read(type, text, why).value_or(0));
    };
    MatchRule rule;
    if (Kind == Test::Values) {
        // "Equals 40" becomes {nothing, 40}, leaving the base's value free; with Exact, "was 100,
        // now 99" becomes {100, 99}.
        rule = MatchRule(Test::Values, {Exact ? std::optional(value(Before)) : std::nullopt, std::optional(value(Operand))});
    } else if (TakesAmount(Kind)) {
        rule = MatchRule(Kind, ValueText::ReadAmount(type, Operand, LowestAmount(Kind), why).value_or(MatchRule::Number{}));
    } else if (Kind == Test::Between) {
        // Handled ahead of the general operand case, which reads Operand alone and would lose the
        // low end.
        rule = MatchRule(Kind, value(Before));
        rule.Upper = value(Operand);
    } else if (TakesOperand(Kind)) {
        rule = MatchRule(Kind, value(Operand));
    } else {
        rule = MatchRule(Kind);
    }
    rule.Tolerance = type.IsFloat() ? tolerance : 0;
    return rule;
}

std::string StepRequest::TestText() const { return StepOf(Kind, Exact).Describe(Before, Operand); }

std::optional<std::string> StepRequest::CheckNumbers(const ValueType& type) const
{
    if (TakesAmount(Kind)) {
        return CheckAmount(type, Kind, Operand);
    }
    // Text left in Operand or Before is ignored for a test that takes no number.
    if (!TakesOperand(Kind)) {
        return std::nullopt;
    }
    if (TakesBefore(Kind, Exact)) {
        if (auto wrong = CheckValue(type, Before)) {
            return wrong;
        }
    }
    if (auto wrong = CheckValue(type, Operand)) {
        return wrong;
    }
    if (Kind == Test::Between) {
        std::string why;
        const ValueType& t = type;
        const auto low = ValueText::Read(t, Before, why);
        const auto high = ValueText::Read(t, Operand, why);
        // Equal ends pass, so 5 to 5 is accepted, while 9 to 1 is refused.
        const bool above = t.IsFloat() ? t.Real(*low) > t.Real(*high) : t.Key(*low) > t.Key(*high);
        if (above) {
            return "The low end " + Before + " is above the high end " + Operand;
        }
    }
    return std::nullopt;
}

} // namespace marvek
