#pragma once

#include "scan/match_rule.h"
#include "scan/search_method.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marvek {

// What a step takes besides the two states.
enum class StepOperand : std::uint8_t {
    None,    // "changed"
    Amount,  // N, a plain number in the form of the type: "increased by N"
    Value,   // V, a value of the type: "below V"
    Pair,    // V1 of the earlier state and V2 of the newer: "was V1, now V2"
    Bounds,  // LOW and HIGH: "between LOW and HIGH"
};

// One relation a search can narrow by, with every name the front ends give
// it. The rows are in the order of the search window's menu, of its box of
// steps with a value and of its buttons; marvek-scan lists the rows that
// have an option in the order of their methods.
//
// Adding a relation: its test in MatchRule (the enum, before Every, its
// condition in Accepts and its line in NeedsFirstPairToDiffer), a
// SearchMethod if marvek-scan offers it, and one row here.
struct StepRow {
    MatchRule::Test Test = MatchRule::Test::Every;
    bool Exact = false;  // Values with both numbers: "was V1, now V2"
    StepOperand Takes = StepOperand::None;
    std::uint64_t LowestAmount = 1;  // of an Amount: "by 0" is "unchanged", "by at least 0" is anything
    // Whether it compares each state with another one, the one before it or
    // the first (MatchRule::AgainstFirst).
    bool Relative = false;

    // marvek-scan: the method this row chooses (a method has one row with
    // an option), "-d" or empty, "--difference", the name of its values in
    // --help ("N", empty for none), how many it takes, what a missing value
    // should have been and its --help line.
    std::optional<SearchMethod> Method = std::nullopt;
    std::string_view ShortOption = {};
    std::string_view Option = {};
    std::string_view ValueName = {};
    int Values = 0;
    std::string_view Needs = {};
    std::string_view Help = {};
    // The main window's option button: "Zero"; empty for the methods it lacks.
    std::string_view Caption = {};
    // The word of marvek-scan's --steps, as players say it: "down",
    // "up-by" (then ":N"); empty for the relations --steps lacks.
    std::string_view Spoken = {};

    // A saved search's name of the step, and whether the first layout of a
    // saved search knows it.
    std::string_view SavedName = {};
    bool InFirstLayout = false;
    // How a step reads in the history: %1 stands for V1 or LOW, %2 for the
    // operand: "increased by %2".
    std::string_view StepText = {};

    // The search window (passed through tr()): the menu's text, its key
    // (a digit or a letter, with Ctrl, and with Alt where AltKey says so),
    // the item of the box of steps with a value, and the button with its
    // tool tip for the steps that have one.
    std::string_view MenuText = {};
    char Key = 0;
    bool AltKey = false;
    std::string_view ValuedText = {};
    std::string_view ButtonText = {};
    std::string_view ButtonTip = {};

    bool TakesOperand() const { return Takes != StepOperand::None; }
    bool TakesBefore() const { return Takes == StepOperand::Pair || Takes == StepOperand::Bounds; }
    // The history's text of a step with these numbers.
    std::string Describe(const std::string& before, const std::string& operand) const;
};

// Every relation, in the window's order.
std::span<const StepRow> StepRows();
// The row of a test; `exact` tells the two rows of Values apart.
const StepRow& StepOf(MatchRule::Test test, bool exact = false);
// The row of a method: the one with its option, or for Zero the zero in
// File 1.
const StepRow& StepOf(SearchMethod method);
// The row of a word of --steps; null for a word no row has.
const StepRow* StepOfSpoken(std::string_view word);
// The words of --steps, in the rows' order: "changed, same, up, ...", with
// ":N" after those that take an amount.
std::string SpokenSteps();

} // namespace marvek
