#include "scan/step_table.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace marvek {

namespace {

using T = MatchRule::Test;
using M = SearchMethod;
using O = StepOperand;

// One row a relation; see StepRow for its columns.
constexpr StepRow Rows[] = {
    {.Test = T::Differ, .Relative = true, .Method = M::Difference, .ShortOption = "-d", .Option = "--difference",
     .Help = "matches where every file's value differs from the one before it", .Caption = "Difference",
     .Spoken = "changed", .SavedName = "changed", .InFirstLayout = true, .StepText = "changed", .MenuText = "&Changed", .Key = '1',
     .ButtonText = "Changed", .ButtonTip = "Ctrl+1"},
    {.Test = T::Unchanged, .Relative = true, .Method = M::Unchanged, .ShortOption = "-u", .Option = "--unchanged",
     .Help = "matches where every file's value equals the one before it", .Spoken = "same", .SavedName = "unchanged",
     .InFirstLayout = true, .StepText = "unchanged", .MenuText = "&Unchanged", .Key = '2', .ButtonText = "Unchanged",
     .ButtonTip = "Ctrl+2"},
    {.Test = T::Increased, .Relative = true, .Method = M::Increased, .Option = "--increased",
     .Help = "matches where every file's value is greater than the one before it", .Spoken = "up", .SavedName = "increased",
     .InFirstLayout = true, .StepText = "increased", .MenuText = "&Increased", .Key = '3', .ButtonText = "Increased",
     .ButtonTip = "Ctrl+3"},
    {.Test = T::Decreased, .Relative = true, .Method = M::Decreased, .Option = "--decreased",
     .Help = "matches where every file's value is smaller than the one before it", .Spoken = "down", .SavedName = "decreased",
     .InFirstLayout = true, .StepText = "decreased", .MenuText = "&Decreased", .Key = '4', .ButtonText = "Decreased",
     .ButtonTip = "Ctrl+4"},
    {.Test = T::IncreasedBy, .Takes = O::Amount, .Relative = true, .Method = M::IncreasedBy, .Option = "--increased-by",
     .ValueName = "N", .Values = 1, .Needs = "an amount N of 1 or more",
     .Help = "matches where every file's value is N more than the one before it", .Spoken = "up-by", .SavedName = "increased-by",
     .InFirstLayout = true, .StepText = "increased by %2", .MenuText = "Increased &By N", .Key = '5',
     .ValuedText = "increased by N"},
    {.Test = T::DecreasedBy, .Takes = O::Amount, .Relative = true, .Method = M::DecreasedBy, .Option = "--decreased-by",
     .ValueName = "N", .Values = 1, .Needs = "an amount N of 1 or more",
     .Help = "matches where every file's value is N less than the one before it", .Spoken = "down-by", .SavedName = "decreased-by",
     .InFirstLayout = true, .StepText = "decreased by %2", .MenuText = "Decreased B&y N", .Key = '6',
     .ValuedText = "decreased by N"},
    {.Test = T::Values, .Takes = O::Value, .Method = M::Values, .Option = "--values", .ValueName = "LIST", .Values = 1,
     .Needs = "a list of values, one per file, separated by commas",
     .Help = "matches where file k holds the k-th value of LIST, V1,V2,...; * stands for any", .SavedName = "equals",
     .InFirstLayout = true, .StepText = "equals %2", .MenuText = "E&quals V", .Key = '7', .ValuedText = "equals V"},
    {.Test = T::Values, .Exact = true, .Takes = O::Pair, .Method = M::Exact, .ShortOption = "-e", .Option = "--exact",
     .ValueName = "V1 V2", .Values = 2, .Needs = "two values: --exact V1 V2",
     .Help = "matches where FILE1 holds V1 and FILE2 holds V2 (2 files)", .Caption = "Exact", .SavedName = "was-now",
     .InFirstLayout = true, .StepText = "was %1, now %2", .MenuText = "Was V1, &Now V2", .Key = '8',
     .ValuedText = "was V1, now V2"},
    {.Test = T::ZeroInFile1, .Takes = O::Value, .Method = M::Zero, .ShortOption = "-z", .Option = "--zero",
     .ValueName = "VALUE", .Values = 1, .Needs = "a value",
     .Help = "matches where the zero file holds VALUE and the other file does not (2 files)", .Caption = "Zero",
     .SavedName = "was-not-now", .InFirstLayout = true, .StepText = "was %2, now not", .MenuText = "&Was V, Now Not",
     .Key = '9', .ValuedText = "was V, now not"},
    {.Test = T::ZeroInFile2, .Takes = O::Value, .SavedName = "now-not-before", .InFirstLayout = true,
     .StepText = "now %2, was not", .MenuText = "Now V, Was N&ot", .Key = '0', .ValuedText = "now V, was not"},
    // The relations beyond the main window's methods take Ctrl+Alt and a
    // digit; Ctrl+Alt+0 to 4 choose the watched slot's step, so the two
    // "not" relations take their letters.
    {.Test = T::NotIncreased, .Relative = true, .Method = M::NotIncreased, .Option = "--not-increased",
     .Help = "matches where every file's value is at most the one before it", .Spoken = "not-up", .SavedName = "not-increased",
     .StepText = "not increased", .MenuText = "No&t Increased", .Key = 'I', .AltKey = true,
     .ButtonText = "Not increased", .ButtonTip = "At most the value of the state it is compared with (Ctrl+Alt+I)"},
    {.Test = T::NotDecreased, .Relative = true, .Method = M::NotDecreased, .Option = "--not-decreased",
     .Help = "matches where every file's value is at least the one before it", .Spoken = "not-down", .SavedName = "not-decreased",
     .StepText = "not decreased", .MenuText = "Not Decrea&sed", .Key = 'D', .AltKey = true,
     .ButtonText = "Not decreased", .ButtonTip = "At least the value of the state it is compared with (Ctrl+Alt+D)"},
    {.Test = T::ChangedByAtLeast, .Takes = O::Amount, .LowestAmount = 0, .Relative = true,
     .Method = M::ChangedByAtLeast, .Option = "--changed-by-at-least", .ValueName = "N", .Values = 1,
     .Needs = "an amount N of 0 or more",
     .Help = "matches where every file's value differs from the one before it by N or more",
     .Spoken = "changed-by-at-least", .SavedName = "changed-by-at-least", .StepText = "changed by at least %2", .MenuText = "C&hanged By At Least N",
     .Key = '5', .AltKey = true, .ValuedText = "changed by at least N"},
    {.Test = T::ChangedBy, .Takes = O::Amount, .Relative = true, .Method = M::ChangedBy, .Option = "--changed-by",
     .ValueName = "N", .Values = 1, .Needs = "an amount N of 1 or more",
     .Help = "matches where every file's value differs from the one before it by exactly N, up or down",
     .Spoken = "changed-by", .SavedName = "changed-by", .StepText = "changed by %2", .MenuText = "Changed By N", .Key = '9', .AltKey = true,
     .ValuedText = "changed by N"},
    {.Test = T::Below, .Takes = O::Value, .Method = M::Below, .Option = "--below", .ValueName = "V", .Values = 1,
     .Needs = "a value", .Help = "matches where every file's value is less than V", .SavedName = "below",
     .StepText = "below %2", .MenuText = "Below V", .Key = '6', .AltKey = true, .ValuedText = "below V"},
    {.Test = T::Above, .Takes = O::Value, .Method = M::Above, .Option = "--above", .ValueName = "V", .Values = 1,
     .Needs = "a value", .Help = "matches where every file's value is greater than V", .SavedName = "above",
     .StepText = "above %2", .MenuText = "&Above V", .Key = '7', .AltKey = true, .ValuedText = "above V"},
    {.Test = T::Between, .Takes = O::Bounds, .Method = M::Between, .Option = "--between", .ValueName = "LOW:HIGH",
     .Values = 1, .Needs = "LOW:HIGH", .Help = "matches where every file's value is from LOW to HIGH, both included",
     .SavedName = "between", .StepText = "between %1 and %2", .MenuText = "Between LOW and HI&GH", .Key = '8',
     .AltKey = true, .ValuedText = "between LOW and HIGH"},
};

} // namespace

std::string StepRow::Describe(const std::string& before, const std::string& operand) const
{
    std::string text;
    for (std::size_t i = 0; i < StepText.size(); ++i) {
        if (StepText[i] == '%' && i + 1 < StepText.size() && (StepText[i + 1] == '1' || StepText[i + 1] == '2')) {
            text += StepText[++i] == '1' ? before : operand;
        } else {
            text += StepText[i];
        }
    }
    return text;
}

std::span<const StepRow> StepRows() { return Rows; }

const StepRow& StepOf(MatchRule::Test test, bool exact)
{
    for (const StepRow& row : Rows) {
        if (row.Test == test && (test != T::Values || row.Exact == exact)) {
            return row;
        }
    }
    // Every: the reading of values, no step of a search.
    static const StepRow every{.Test = T::Every, .StepText = "?"};
    return every;
}

const StepRow& StepOf(SearchMethod method)
{
    for (const StepRow& row : Rows) {
        if (row.Method == method && !row.Option.empty()) {
            return row;
        }
    }
    return Rows[0];
}

const StepRow* StepOfSpoken(std::string_view word)
{
    for (const StepRow& row : Rows) {
        if (!row.Spoken.empty() && row.Spoken == word) {
            return &row;
        }
    }
    return nullptr;
}

std::string SpokenSteps()
{
    std::string words;
    for (const StepRow& row : Rows) {
        if (!row.Spoken.empty()) {
            words += (words.empty() ? "" : ", ") + std::string(row.Spoken) + (row.TakesOperand() ? ":N" : "");
        }
    }
    return words;
}

namespace {

// The methods' names, by their numbers, from the rows that carry an option.
const std::vector<SearchMethodNames>& MethodTable()
{
    static const std::vector<SearchMethodNames> table = [] {
        std::vector<SearchMethodNames> names;
        for (const StepRow& row : StepRows()) {
            if (row.Method && !row.Option.empty()) {
                const auto index = static_cast<std::size_t>(*row.Method) - 1;
                names.resize(std::max(names.size(), index + 1));
                names[index] = {*row.Method, row.Option, row.Caption, row.Relative};
            }
        }
        return names;
    }();
    return table;
}

} // namespace

std::span<const SearchMethodNames> SearchMethods() { return MethodTable(); }

const SearchMethodNames& NamesOf(SearchMethod method) { return MethodTable()[static_cast<std::size_t>(method) - 1]; }

std::optional<SearchMethod> MethodOfOption(std::string_view option)
{
    for (const SearchMethodNames& names : MethodTable()) {
        if (names.Option == option) {
            return names.Method;
        }
    }
    return std::nullopt;
}

} // namespace marvek
