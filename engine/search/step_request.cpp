/*
 * Turns the numbers typed for a search step into a match rule, into a phrase that names the test,
 * or into the reason they cannot be used. Rule asks CheckNumbers first, so it builds a real rule
 * just from text that has already been read once for the type. TakesAmount, TakesOperand and
 * TakesBefore decide which of the two text fields count and whether they are amounts or values.
 * Nothing is cached: the text is parsed again for the type passed in.
 */
#include "search/step_request.h"

#include "report/value_text.h"
#include "text/whole_number.h"

namespace marvek {

namespace {

using Test = StepRequest::Test;

// The smallest amount of a test: "by 0" is "unchanged", but "changed by at
// least 0" is every comparable value.
std::uint64_t LowestAmount(Test test) { return test == Test::ChangedByAtLeast ? 0 : 1; }

// Digits of a whole number, in range or not.
bool IsWholeNumber(const std::string& text)
{
    // Digits too many for 64 bits come back as OutOfRange, not NotANumber, so a huge number still
    // gets the range message.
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

// The lowest amount depends on the test: 0 is refused for "increased by" but taken for "changed by
// at least".
std::optional<std::string> CheckAmount(const ValueType& type, Test test, const std::string& text)
{
    std::string why;
    if (ValueText::ReadAmount(type, text, LowestAmount(test), why)) {
        return std::nullopt;
    }
    if (!type.IsFloat() && IsWholeNumber(text)) {
        return "The amount must be " + ValueText::AmountRangeText(type, LowestAmount(test));
    }
    return "The amount \"" + text + "\" " + why;
}

} // namespace

bool StepRequest::TakesOperand(Test test)
{
    switch (test) {
    case Test::IncreasedBy:
    case Test::DecreasedBy:
    case Test::ChangedByAtLeast:
    case Test::Values:
    case Test::ZeroInFile1:
    case Test::ZeroInFile2:
    case Test::Below:
    case Test::Above:
    case Test::Between: return true;
    default: return false;
    }
}

bool StepRequest::TakesAmount(Test test)
{
    return test == Test::IncreasedBy || test == Test::DecreasedBy || test == Test::ChangedByAtLeast;
}

MatchRule StepRequest::Rule(const ValueType& type, double tolerance) const
{
    // Past this check the texts are known to read for this type, so the value_or fallbacks below
    // unwrap the optionals and do not turn bad text into 0.
    if (CheckNumbers(type)) {
        return MatchRule::Never();
    }
    std::string why;
    const auto value = [&](const std::string& text) {
        return MatchRule::Number::Of(type, ValueText::Read(type, text, why).value_or(0));
    };
    MatchRule rule;
    if (Kind == Test::Values) {
        // Without Exact the first number stays unset, so "equals 40" asks nothing of the base,
        // while "was 100, now 99" carries both.
        rule = MatchRule(Test::Values, {Exact ? std::optional(value(Before)) : std::nullopt, std::optional(value(Operand))});
    } else if (TakesAmount(Kind)) {
        rule = MatchRule(Kind, ValueText::ReadAmount(type, Operand, LowestAmount(Kind), why).value_or(MatchRule::Number{}));
    } else if (Kind == Test::Between) {
        // The low end is the rule's own number and the high end goes to Upper: for 1 and 9, the
        // rule is built on 1 and Upper is 9.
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

std::string StepRequest::TestText() const
{
    switch (Kind) {
    case Test::Differ: return "changed";
    case Test::Unchanged: return "unchanged";
    case Test::Increased: return "increased";
    case Test::Decreased: return "decreased";
    case Test::NotIncreased: return "not increased";
    case Test::NotDecreased: return "not decreased";
    case Test::IncreasedBy: return "increased by " + Operand;
    case Test::DecreasedBy: return "decreased by " + Operand;
    case Test::ChangedByAtLeast: return "changed by at least " + Operand;
    case Test::Values: return Exact ? "was " + Before + ", now " + Operand : "equals " + Operand;
    case Test::ZeroInFile1: return "was " + Operand + ", now not";
    case Test::ZeroInFile2: return "now " + Operand + ", was not";
    case Test::Below: return "below " + Operand;
    case Test::Above: return "above " + Operand;
    case Test::Between: return "between " + Before + " and " + Operand;
    case Test::Every: break;
    }
    return "?";
}

std::optional<std::string> StepRequest::CheckNumbers(const ValueType& type) const
{
    // Amounts must be handled first: TakesOperand is true for them too, and below they would be
    // checked as plain values, without the lowest amount.
    if (TakesAmount(Kind)) {
        return CheckAmount(type, Kind, Operand);
    }
    if (!TakesOperand(Kind)) {
        return std::nullopt;
    }
    // For "equals V" the text in Before is ignored, whatever it holds.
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
        // Both texts passed CheckValue above, so both optionals hold a value. The ends are
        // compared as numbers, since as text "10" would sort before "9". Equal ends pass.
        const bool above = t.IsFloat() ? t.Real(*low) > t.Real(*high) : t.Key(*low) > t.Key(*high);
        if (above) {
            return "The low end " + Before + " is above the high end " + Operand;
        }
    }
    return std::nullopt;
}

} // namespace marvek
