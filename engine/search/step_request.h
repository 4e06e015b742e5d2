#pragma once

#include "scan/match_rule.h"
#include "text/value_type.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marvek {

// One step of a search: which two states it compares (the base, then the
// newer state it narrows, by their ids, so that moving a state in the list
// keeps the step's meaning) and the test with its numbers. Every method of
// marvek-scan is a step: changed, unchanged, increased, decreased, not
// increased, not decreased, by N, by at least N, equals V, was V1 now V2
// (--exact), below V, above V, between LOW and HIGH and the zero methods
// (was V now not, now V was not).
//
// The numbers are kept as the player typed them and read as values of the
// search's type when the step runs: a step recorded over 2-byte integers
// means the same over floats once the type changes, or is refused.
struct StepRequest {
    using Test = MatchRule::Test;

    std::uint64_t State = 0;
    std::uint64_t Base = 0;
    Test Kind = Test::Differ;
    std::string Operand;  // N of "by N", V of "equals V" and of the others, V2 of "was V1, now V2", HIGH of "between"
    std::string Before;   // V1 of "was V1, now V2", LOW of "between"
    bool operator==(const StepRequest&) const = default;

    static bool TakesOperand(Test test);
    static bool TakesBefore(Test test, bool exact);
    // Whether the operand is an amount (N) rather than a value (V).
    static bool TakesAmount(Test test);
    // The rule of the step, with the base as File 1 and the newer state as
    // File 2, its numbers read as values of `type`; a rule no position
    // passes when they are none (CheckNumbers tells why).
    MatchRule Rule(const ValueType& type, double tolerance = 0) const;
    // "decreased", "decreased by 5", "equals 40", "was 100, now 99",
    // "was 0, now not", "now 0, was not", "below 5", "between 1 and 9".
    std::string TestText() const;
    // Why the numbers are no values of the type, if they are not.
    std::optional<std::string> CheckNumbers(const ValueType& type) const;

    // Values wants both numbers: "was V1, now V2". A step "equals V" is
    // Values with Before unset, marked by this flag.
    bool Exact = false;
};

} // namespace marvek
