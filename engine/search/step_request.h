#pragma once

#include "scan/match_rule.h"
#include "scan/value_type.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marvek {

// One step of a search: which two states it compares (the base, then the
// newer state it narrows, by their ids, so that moving a state in the list
// keeps the step's meaning) and the test with its numbers. Every method of
// marvek-scan is a step: changed, unchanged, increased, decreased, by N,
// equals V, was V1 now V2 (--exact) and the zero methods (was V now not,
// now V was not).
struct StepRequest {
    using Test = MatchRule::Test;

    std::uint64_t State = 0;
    std::uint64_t Base = 0;
    Test Kind = Test::Differ;
    std::int64_t Operand = 0;  // N of "by N", V of "equals V" and of the zero tests, V2 of "was V1, now V2"
    std::int64_t Before = 0;   // V1 of "was V1, now V2"
    bool operator==(const StepRequest&) const = default;

    static bool TakesOperand(Test test);
    static bool TakesBefore(Test test) { return test == Test::Values; }
    // The rule of the step, with the base as File 1 and the newer state as
    // File 2. `exact` tells a "was V1, now V2" step from "equals V".
    MatchRule Rule(const ValueType& type) const;
    // "decreased", "decreased by 5", "equals 40", "was 100, now 99",
    // "was 0, now not", "now 0, was not".
    std::string TestText() const;
    // Why the numbers do not fit the value type, if they do not.
    std::optional<std::string> CheckNumbers(const ValueType& type) const;

    // Values wants both numbers: "was V1, now V2". A step "equals V" is
    // Values with Before unset, marked by this flag.
    bool Exact = false;
};

} // namespace marvek
