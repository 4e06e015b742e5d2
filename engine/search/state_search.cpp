#include "search/state_search.h"

#include "scan/file_scan.h"
#include "report/listed_offsets.h"
#include "report/offset_collector.h"
#include "report/value_text.h"
#include "scan/scan_names.h"

#include <algorithm>

namespace marvek {

namespace {

using Test = MatchRule::Test;

constexpr const char* TextNoMemory = "Not enough memory for the candidates of the step";

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The rule of a step between the base state (File 1) and the newer state.
MatchRule RuleOf(const StateSearch::StepRequest& request, const ValueType& type)
{
    if (request.Test == Test::Values) {
        return MatchRule(Test::Values, {std::nullopt, MatchRule::Number::Of(type, type.RawOf(request.Operand))});
    }
    return MatchRule(request.Test, MatchRule::Number::Whole(static_cast<std::uint64_t>(request.Operand)));
}

// Whether a single byte can still be read: a failed scan tells which state
// broke only in its text.
std::optional<std::string> ProbeRead(SearchState& state)
{
    unsigned char byte = 0;
    if (state.Content().Length() < 0 || state.Content().ReadAt(0, &byte, 1) < 0) {
        return "cannot be read: " + state.Content().Error();
    }
    return std::nullopt;
}

} // namespace

bool StateSearch::IsStepTest(MatchRule::Test test)
{
    switch (test) {
    case Test::Differ:
    case Test::Unchanged:
    case Test::Increased:
    case Test::Decreased:
    case Test::IncreasedBy:
    case Test::DecreasedBy:
    case Test::Values: return true;
    default: return false;
    }
}

std::string StateSearch::TestText(MatchRule::Test test, std::int64_t operand)
{
    switch (test) {
    case Test::Differ: return "changed";
    case Test::Unchanged: return "unchanged";
    case Test::Increased: return "increased";
    case Test::Decreased: return "decreased";
    case Test::IncreasedBy: return "increased by " + std::to_string(operand);
    case Test::DecreasedBy: return "decreased by " + std::to_string(operand);
    case Test::Values: return "equals " + std::to_string(operand);
    default: return "?";
    }
}

std::optional<std::size_t> StateSearch::IndexOf(std::uint64_t id) const
{
    for (std::size_t i = 0; i < States.size(); ++i) {
        if (States[i]->Id() == id) {
            return i;
        }
    }
    return std::nullopt;
}

StateSearch::SharedOffsets StateSearch::Candidates() const
{
    return History.empty() ? Start : History.back().Candidates;
}

std::string StateSearch::Describe(std::size_t step) const
{
    const StepRequest& request = History.at(step).Request;
    auto place = [this](std::uint64_t id) {
        const auto index = IndexOf(id);
        return index ? std::to_string(*index + 1) : std::string("(removed)");
    };
    return "State " + place(request.State) + " against state " + place(request.Base) + ": " +
           TestText(request.Test, request.Operand);
}

std::optional<std::size_t> StateSearch::FirstStepUsing(std::size_t index) const
{
    const std::uint64_t id = States.at(index)->Id();
    for (std::size_t s = 0; s < History.size(); ++s) {
        if (History[s].Request.State == id || History[s].Request.Base == id) {
            return s;
        }
    }
    return std::nullopt;
}

StateSearch::Snapshot StateSearch::Snap() const
{
    Snapshot snapshot;
    snapshot.States = States;
    snapshot.Type = Values;
    snapshot.Align = AlignBytes;
    snapshot.RangeStart = RangeStart;
    snapshot.RangeEnd = RangeEnd;
    snapshot.Candidates = Candidates();
    return snapshot;
}

void StateSearch::SetValueType(const ValueType& type)
{
    Values = type;
    History.clear();
}

void StateSearch::SetAlign(int align)
{
    AlignBytes = align;
    History.clear();
}

void StateSearch::SetRange(std::int64_t start, std::int64_t end)
{
    RangeStart = start;
    RangeEnd = end;
    History.clear();
}

std::optional<Message> StateSearch::AddState(const std::string& path, bool keepUnreadable, const std::string& member,
                                            std::vector<ArchiveMember>* choices)
{
    auto state = std::make_shared<SearchState>(NextId, path, member);
    if (choices != nullptr) {
        *choices = state->MemberChoices();
    }
    if (!state->Readable()) {
        Message failure = Message::Error("The state " + Quoted(path) + " " + state->Problem());
        if (keepUnreadable) {
            ++NextId;
            States.push_back(std::move(state));
        }
        return failure;
    }
    ++NextId;
    States.push_back(std::move(state));
    return std::nullopt;
}

void StateSearch::RemoveState(std::size_t index)
{
    if (const auto first = FirstStepUsing(index)) {
        UndoTo(*first);
    }
    States.erase(States.begin() + static_cast<std::ptrdiff_t>(index));
}

void StateSearch::MoveState(std::size_t from, std::size_t to)
{
    if (from >= States.size() || to >= States.size() || from == to) {
        return;
    }
    auto state = std::move(States[from]);
    States.erase(States.begin() + static_cast<std::ptrdiff_t>(from));
    States.insert(States.begin() + static_cast<std::ptrdiff_t>(to), std::move(state));
}

std::vector<std::size_t> StateSearch::CheckStates()
{
    std::vector<std::size_t> marked;
    for (std::size_t i = 0; i < States.size(); ++i) {
        const bool was = States[i]->Readable();
        if (!States[i]->Check() && was) {
            marked.push_back(i);
        }
    }
    return marked;
}

std::optional<Message> StateSearch::StartFromReport(const std::string& path)
{
    ListedOffsets listed;
    if (auto failure = listed.Read(path)) {
        return failure;
    }
    StartFromOffsets(listed.Offsets(), path);
    return std::nullopt;
}

void StateSearch::StartFromOffsets(OffsetList offsets, std::string source)
{
    Start = std::make_shared<const OffsetList>(std::move(offsets));
    StartPath = std::move(source);
    History.clear();
}

void StateSearch::StartFromEveryOffset()
{
    Start.reset();
    StartPath.clear();
    History.clear();
}

std::optional<StateSearch::StepRequest> StateSearch::NextStep(MatchRule::Test test, std::int64_t operand,
                                                               bool againstFirst) const
{
    if (States.size() < 2) {
        return std::nullopt;
    }
    StepRequest request;
    request.State = States.back()->Id();
    request.Base = againstFirst ? States.front()->Id() : States[States.size() - 2]->Id();
    request.Test = test;
    request.Operand = operand;
    return request;
}

std::optional<Message> StateSearch::CheckStep(const StepRequest& request) const
{
    if (!IsStepTest(request.Test)) {
        return Message::Error("A step tests changed, unchanged, increased, decreased, by an amount or a value");
    }
    const auto state = IndexOf(request.State);
    const auto base = IndexOf(request.Base);
    if (!state || !base || *state == *base) {
        return Message::Error("A step compares two states of the search; add another state first");
    }
    for (const std::size_t index : {*base, *state}) {
        if (!States[index]->Readable()) {
            return Message::Error("State " + std::to_string(index + 1) + " " + Quoted(States[index]->Path()) + " " +
                                  States[index]->Problem());
        }
    }
    if (request.Test == Test::IncreasedBy || request.Test == Test::DecreasedBy) {
        if (request.Operand < 1 || static_cast<std::uint64_t>(request.Operand) > ValueText::LargestAmount(Values)) {
            return Message::Error("The amount must be " + ValueText::AmountRangeText(Values, 1));
        }
    }
    if (request.Test == Test::Values && !Values.Holds(request.Operand)) {
        return Message::Error("The value must be " + ValueText::RangeText(Values));
    }
    return std::nullopt;
}

StateSearch::StepOutcome StateSearch::RunStep(const Snapshot& from, const StepRequest& request, ProgressSink& progress,
                                              const std::atomic<bool>* cancel)
{
    StepOutcome outcome;
    outcome.Request = request;
    outcome.From = from.Candidates;
    std::size_t base = from.States.size();
    std::size_t state = from.States.size();
    for (std::size_t i = 0; i < from.States.size(); ++i) {
        base = from.States[i]->Id() == request.Base ? i : base;
        state = from.States[i]->Id() == request.State ? i : state;
    }
    if (base == from.States.size() || state == from.States.size()) {
        outcome.Failure = Message::Error("The step names a state that is no longer in the search");
        return outcome;
    }
    const std::vector<std::size_t> numbers = {base + 1, state + 1};
    SearchState& baseState = *from.States[base];
    SearchState& newState = *from.States[state];
    for (std::size_t k = 0; k < 2; ++k) {
        const SearchState& s = k == 0 ? baseState : newState;
        if (auto problem = s.Verify()) {
            outcome.Failure = Message::Error("State " + std::to_string(numbers[k]) + " " + Quoted(s.Path()) + " " + *problem);
            outcome.Unreadable.emplace_back(s.Id(), *problem);
            return outcome;
        }
    }

    ScanSettings settings;
    settings.Type = from.Type;
    settings.Rule = RuleOf(request, from.Type);
    settings.Align = from.Align;
    settings.RangeStart = from.RangeStart;
    settings.RangeEnd = from.RangeEnd;
    settings.Candidates = from.Candidates.get();
    settings.Cancel = cancel;
    FileScan scan(settings, {{&baseState.Content(), baseState.Path()}, {&newState.Content(), newState.Path()}});
    OffsetCollector sink;
    progress.BeginProgress();
    std::optional<Message> failure = scan.Run(progress, sink);
    if (!failure && sink.Failed()) {
        outcome.Failure = Message::Error(TextNoMemory);
        return outcome;
    }
    if (!failure && scan.Cancelled()) {
        outcome.Cancelled = true;
        return outcome;
    }
    if (!failure) {
        failure = scan.CheckUnchanged();
    }
    if (failure) {
        outcome.Failure = Message::Error(NameScanFiles(failure->Text, numbers));
        for (SearchState* s : {&baseState, &newState}) {
            if (auto reason = ProbeRead(*s)) {
                outcome.Unreadable.emplace_back(s->Id(), *reason);
            }
        }
        return outcome;
    }
    if (auto warning = scan.Warnings()) {
        outcome.Warning = Message::Warning(NameScanFiles(warning->Text, numbers));
    }
    outcome.Candidates = sink.Take();
    if (!outcome.Candidates) {
        outcome.Warning.reset();
        outcome.Failure = Message::Error(TextNoMemory);
    }
    return outcome;
}

std::optional<Message> StateSearch::Commit(StepOutcome outcome)
{
    if (outcome.Cancelled) {
        return std::nullopt;
    }
    if (outcome.Failure) {
        for (const auto& [id, reason] : outcome.Unreadable) {
            if (const auto index = IndexOf(id)) {
                States[*index]->MarkUnreadable(reason);
            }
        }
        for (const std::uint64_t id : {outcome.Request.Base, outcome.Request.State}) {
            if (const auto index = IndexOf(id)) {
                States[*index]->Check();
            }
        }
        return outcome.Failure;
    }
    if (outcome.From != Candidates() || !outcome.Candidates) {
        return Message::Error("The search changed while the step ran; the step was not kept");
    }
    History.push_back({outcome.Request, std::move(outcome.Candidates)});
    return std::nullopt;
}

std::optional<Message> StateSearch::Narrow(const StepRequest& request, ProgressSink& progress,
                                           const std::atomic<bool>* cancel)
{
    if (auto refusal = CheckStep(request)) {
        return refusal;
    }
    StepOutcome outcome = RunStep(Snap(), request, progress, cancel);
    std::optional<Message> warning = outcome.Warning;
    if (auto failure = Commit(std::move(outcome))) {
        return failure;
    }
    return warning;
}

void StateSearch::UndoTo(std::size_t count)
{
    if (count < History.size()) {
        History.resize(count);
    }
}

} // namespace marvek
