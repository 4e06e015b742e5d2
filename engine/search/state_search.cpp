/*
 * Narrows a set of candidates step by step, each step comparing two states of the list. CheckStep
 * vets a request, RunStep works it out on a copy from Snap, and Commit brings the outcome into the
 * search; Narrow does these in a row. Undo and RedoStep move steps between History and Redo and
 * rebuild Current from the sets kept in them, without reading the states again. A null candidate
 * set stands for every offset, an empty one for none left. New settings, a new start or the
 * removal of a state in use drop all steps.
 */
#include "search/state_search.h"

#include "decode/decode_options.h"
#include "report/listed_offsets.h"
#include "search/state_loader.h"
#include "scan/tick_spread.h"
#include "search/step_scan.h"

#include <algorithm>

namespace marvek {

namespace {

using Test = MatchRule::Test;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// Passes the ticks of one step of a replay on as its share of the whole:
// the steps are parts of BarTicks each.
class ShareOfTicks : public ProgressSink {
public:
    ShareOfTicks(TickSpread& whole, std::size_t part) : Whole(whole), Part(static_cast<std::int64_t>(part)) {}
    // Empty because Replay has begun the bar for the whole run already.
    void BeginProgress() override {}
    // In the third step Part is 2, so tick k becomes 2 * BarTicks + k and the bar goes on where
    // the second step's share ended.
    void Tick(std::int64_t k) override { Whole.Reach(Part * BarTicks + k); }
private:
    TickSpread& Whole;
    std::int64_t Part;
};

// The rule of each lane of a step, its numbers read in the lane's type; a
// lane they are no values of gets a rule nothing passes and is named in
// `leftOut` ("u8, s8"). `firstWrong` gets the reason of the first such.
std::vector<MatchRule> LaneRules(const SearchSettings& settings, const StepRequest& request, std::string& leftOut,
                                 std::optional<std::string>& firstWrong)
{
    std::vector<MatchRule> rules;
    for (std::size_t lane = 0; lane < settings.LaneCount(); ++lane) {
        const ValueType& type = settings.LaneType(lane);
        if (auto wrong = request.CheckNumbers(type)) {
            firstWrong = firstWrong ? firstWrong : wrong;
            leftOut.append(leftOut.empty() ? "" : ", ").append(type.ShortName());
            // Pushed rather than skipped, so that rules[lane] stays the rule of that lane; a gap
            // would shift the rules of the lanes after it.
            rules.push_back(MatchRule::Never());
            continue;
        }
        rules.push_back(request.Rule(type, settings.Tolerance));
    }
    return rules;
}

// Why no lane of a search over several types takes the step's numbers;
// nothing when one does.
std::optional<std::string> NoLaneFits(const SearchSettings& settings, const StepRequest& request)
{
    std::optional<std::string> first;
    for (std::size_t lane = 0; lane < settings.LaneCount(); ++lane) {
        auto wrong = request.CheckNumbers(settings.LaneType(lane));
        // One lane that takes the numbers is enough; the reasons found for the lanes before it are
        // dropped.
        if (!wrong) {
            return std::nullopt;
        }
        first = first ? first : wrong;
    }
    return first;
}

} // namespace

bool StateSearch::IsStepTest(Test test)
{
    // Every method of marvek-scan; Every only reads values.
    return test != Test::Every;
}

// Steps name states by id, as an index changes when states are moved or removed; this finds where
// an id stands now.
std::optional<std::size_t> StateSearch::IndexOf(std::uint64_t id) const
{
    for (std::size_t i = 0; i < States.size(); ++i) {
        if (States[i]->Id() == id) {
            return i;
        }
    }
    return std::nullopt;
}

std::string StateSearch::Describe(const StepRequest& request) const
{
    // Counts from 1, as the messages do: the state at index 0 is "1".
    auto place = [this](std::uint64_t id) {
        const auto index = IndexOf(id);
        return index ? std::to_string(*index + 1) : std::string("(removed)");
    };
    return "state " + place(request.Base) + " \u2192 state " + place(request.State) + ": " + request.TestText();
}

std::optional<std::size_t> StateSearch::FirstStepUsing(std::size_t index) const
{
    // `index` must be that of a state in the list; at() throws otherwise.
    const std::uint64_t id = States.at(index)->Id();
    for (std::size_t s = 0; s < History.size(); ++s) {
        if (History[s].Request.State == id || History[s].Request.Base == id) {
            return s;
        }
    }
    return std::nullopt;
}

// Gives RunStep and Replay a view that later changes of the list do not touch. States and
// candidate sets are shared by pointer, not copied.
StateSearch::Snapshot StateSearch::Snap() const
{
    Snapshot snapshot;
    snapshot.States = States;
    snapshot.Settings = Config;
    snapshot.Start = Start;
    snapshot.Candidates = Current;
    if (!History.empty()) {
        const auto base = IndexOf(History.back().Request.Base);
        const auto state = IndexOf(History.back().Request.State);
        // Pair is that of the last step and stays unset while there is no step or one of its two
        // states is gone.
        if (base && state) {
            snapshot.Pair = std::make_pair(*base, *state);
        }
    }
    return snapshot;
}

std::optional<std::pair<std::size_t, std::size_t>> StateSearch::NextPair() const
{
    if (States.size() < 2) {
        return std::nullopt;
    }
    // The furthest state that a step has narrowed to. With four states and steps up to index 1 the
    // next pair is (1, 2); with no steps it is (0, 1); once index 3 is reached it is the last two
    // again, (2, 3).
    std::size_t narrowed = 0;
    for (const Step& step : History) {
        if (const auto index = IndexOf(step.Request.State)) {
            narrowed = std::max(narrowed, *index);
        }
    }
    if (narrowed + 1 < States.size()) {
        return std::make_pair(narrowed, narrowed + 1);
    }
    return std::make_pair(States.size() - 2, States.size() - 1);
}

void StateSearch::SetSettings(const SearchSettings& settings)
{
    Config = settings;
    History.clear();
    Redo.clear();
    // The steps were worked out under the old settings, so the search goes back to its start,
    // which stays as it is.
    Current = Start;
}

void StateSearch::AddState(std::shared_ptr<SearchState> state) { States.push_back(std::move(state)); }

std::optional<Message> StateSearch::AddFile(const std::string& path, SnapshotStore& store, const std::string& member,
                                            std::vector<ArchiveMember>* choices)
{
    StateLoader::Loaded loaded = StateLoader::Load(path, member, DefaultDecodeLimit, store, nullptr);
    // Filled before the failure is returned: an archive that needs a choice comes back without
    // Bytes, and the caller wants the list along with the message.
    if (choices != nullptr) {
        *choices = loaded.Choices;
    }
    if (!loaded.Bytes) {
        return Message::Error("The state " + Quoted(path) + " " + loaded.Problem);
    }
    // The id is drawn after the load has worked, so a file that fails uses none up.
    auto state = std::make_shared<SearchState>(NewId(), path, member, loaded.ReadAs, loaded.Bytes, loaded.Stamp);
    state->SetInnermost(loaded.Innermost);
    AddState(std::move(state));
    return std::nullopt;
}

void StateSearch::RemoveState(std::size_t index)
{
    if (index >= States.size()) {
        return;
    }
    // Asked before the state is erased, as its id is looked up by `index`. A state that no step in
    // History uses goes without touching the candidates.
    if (FirstStepUsing(index)) {
        History.clear();
        Redo.clear();
        Current = Start;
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
    // `to` is the place the state has afterwards: moving index 0 to 2 turns A B C D into B C A D.
    // The steps hold ids, so they stay valid.
    States.insert(States.begin() + static_cast<std::ptrdiff_t>(to), std::move(state));
}

std::optional<std::size_t> StateSearch::SizeDiffersFrom(std::size_t index) const
{
    // Walks back from the state before `index` and stops at the nearest of another size: with
    // sizes 10, 20, 20 and index 2 it passes 1 and returns 0. For index 0 the loop does not run.
    for (std::size_t k = index; k-- > 0;) {
        if (States[k]->Size() != States.at(index)->Size()) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<Message> StateSearch::StartFromReport(const std::string& path)
{
    ListedOffsets listed;
    // Returned before anything is changed, so a report that cannot be read leaves the search as it
    // was.
    if (auto failure = listed.Read(path)) {
        return failure;
    }
    // Several types need to know the type of each offset, which a report of one type does not
    // tell. A search over one type takes the offsets of either sort of report.
    if (Config.Typed()) {
        if (!listed.Typed()) {
            return Message::Error("The earlier report " + Quoted(path) +
                                  " lists offsets of one type: a search over several types starts from a report "
                                  "that lists types");
        }
        StartFromPairs(listed.Pairs(), path);
        return std::nullopt;
    }
    StartFromOffsets(listed.TakeOffsets(), path);
    return std::nullopt;
}

void StateSearch::StartFromPairs(const std::vector<TypedOffset>& pairs, std::string source)
{
    // The lanes stand in the order of ValueType::Every(), as a report's
    // pairs do: the pairs' numbers come in increasing order.
    const std::vector<ValueType>& every = ValueType::Every();
    std::vector<std::int64_t> numbers;
    for (const TypedOffset& pair : pairs) {
        if (pair.Lane >= every.size()) {
            continue;
        }
        // pair.Lane counts in ValueType::Every(), while the search counts in its own Lanes; the
        // type links the two. A pair whose type is not searched is left out.
        const auto at = std::find(Config.Lanes.begin(), Config.Lanes.end(), every[pair.Lane]);
        if (at != Config.Lanes.end()) {
            // With three lanes, offset 10 in lane 2 becomes 10 * 3 + 2 = 32.
            numbers.push_back(Config.PairOf(pair.Offset, static_cast<std::size_t>(at - Config.Lanes.begin())));
        }
    }
    StartFromOffsets(std::move(numbers), std::move(source));
}

// Over several types the numbers must be those of PairOf already, as StartFromPairs makes them.
void StateSearch::StartFromOffsets(std::vector<std::int64_t> offsets, std::string source)
{
    Start = CandidateSet::FromList(std::move(offsets));
    StartPath = std::move(source);
    History.clear();
    Redo.clear();
    Current = Start;
}

void StateSearch::StartFromEveryOffset()
{
    // Null, not an empty set: RunStep would find nothing to narrow in an empty one.
    Start.reset();
    StartPath.clear();
    History.clear();
    Redo.clear();
    Current.reset();
}

StepRequest StateSearch::Request(std::size_t base, std::size_t state, Test test, std::string operand,
                                 std::string before, bool exact) const
{
    StepRequest request;
    request.Base = States.at(base)->Id();
    request.State = States.at(state)->Id();
    request.Kind = test;
    // `exact` counts for Values alone. TakesBefore below is asked with this result and not with
    // the parameter, which may still be set while another test is chosen.
    request.Exact = exact && test == Test::Values;
    if (StepRequest::TakesOperand(test)) {
        request.Operand = std::move(operand);
    }
    if (StepRequest::TakesBefore(test, request.Exact)) {
        request.Before = std::move(before);
    }
    return request;
}

std::optional<Message> StateSearch::CheckStep(const StepRequest& request) const
{
    if (!IsStepTest(request.Kind)) {
        return Message::Error("A step tests one of the methods of marvek-scan");
    }
    const auto state = IndexOf(request.State);
    const auto base = IndexOf(request.Base);
    // Both ids must be found and differ; the same state twice is refused.
    if (!state || !base || *state == *base) {
        return Message::Error("A step compares two states of the search; add another state first");
    }
    if (!Config.Typed()) {
        if (auto wrong = request.CheckNumbers(Config.Type)) {
            return Message::Error(*wrong);
        }
    } else if (auto wrong = NoLaneFits(Config, request)) {
        return Message::Error("No type of the search holds the step's numbers: " + *wrong);
    }
    return std::nullopt;
}

StateSearch::StepOutcome StateSearch::RunStep(const Snapshot& from, const StepRequest& request, ProgressSink& progress,
                                              const std::atomic<bool>* cancel)
{
    StepOutcome outcome;
    outcome.Request = request;
    outcome.From = from.Candidates;
    // The list's size marks "not found", as no index reaches it.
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
    // Numbers typed for another value type may be none of this one; over
    // several types, the lanes they fit are searched and the others lose
    // their candidates.
    if (auto wrong = from.Settings.Typed() ? NoLaneFits(from.Settings, request)
                                           : request.CheckNumbers(from.Settings.Type)) {
        outcome.Failure = Message::Error(from.Settings.Typed() ? "No type of the search holds the step's numbers: " + *wrong
                                                               : *wrong);
        return outcome;
    }
    std::string leftOut;
    std::optional<std::string> firstWrong;
    const std::vector<MatchRule> rules = from.Settings.Typed()
                                             ? LaneRules(from.Settings, request, leftOut, firstWrong)
                                             : std::vector{request.Rule(from.Settings.Type, from.Settings.Tolerance)};
    // Nothing to narrow: nothing to read.
    if (from.Candidates && from.Candidates->IsEmpty()) {
        // The step still counts: it leaves the same empty set and an empty Removed, so Commit and
        // Undo treat it like the others.
        outcome.Left = from.Candidates;
        outcome.Removed = CandidateSet::Empty();
        return outcome;
    }
    const SearchState& baseState = *from.States[base];
    const SearchState& newState = *from.States[state];
    // A null candidate pointer goes with a search from every offset. `rules` holds one rule for
    // each lane, or a single one for one type.
    StepScan::Result scan = StepScan::Run(baseState.Content(), newState.Content(), from.Settings,
                                          std::span<const MatchRule>(rules), from.Candidates.get(), progress, cancel);
    if (scan.Cancelled) {
        outcome.Cancelled = true;
        return outcome;
    }
    if (scan.Failure) {
        outcome.Failure = Message::Error("The step state " + std::to_string(base + 1) + " \u2192 state " +
                                         std::to_string(state + 1) + " failed: " + *scan.Failure);
        return outcome;
    }
    std::vector<Message::Line> said;
    if (!leftOut.empty()) {
        said.push_back({"The step's numbers are no values of " + leftOut + ": " + *firstWrong +
                        "; the candidates of those types are no candidates now"});
    }
    if (baseState.Size() != newState.Size()) {
        // With 100 bytes in state 1 and 80 in state 2, the first 80 are compared and state 2, the
        // shorter, is named as the one that holds just those.
        const bool baseLonger = baseState.Size() > newState.Size();
        said.push_back({
            "State " + std::to_string(base + 1) + " " + Quoted(baseState.Path()) + " holds " + Bytes(baseState.Size()) +
            " and state " + std::to_string(state + 1) + " " + Quoted(newState.Path()) + " " + Bytes(newState.Size()) +
            ": the step compared the first " + Bytes(std::min(baseState.Size(), newState.Size())) + " only, which state " +
            std::to_string((baseLonger ? state : base) + 1) + " holds; the offsets past them are no candidates now"});
    }
    if (said.size() == 1) {
        outcome.Warning = Message::Warning(said.front().Text);
    } else if (!said.empty()) {
        outcome.Warning = Message::Warning(std::move(said));
    }
    outcome.Left = std::move(scan.Left);
    outcome.Removed = std::move(scan.Removed);
    return outcome;
}

std::optional<Message> StateSearch::Commit(StepOutcome outcome, std::size_t* droppedUndone)
{
    // Set at once, so that the returns below leave 0 behind.
    if (droppedUndone != nullptr) {
        *droppedUndone = 0;
    }
    if (outcome.Cancelled) {
        // Returns nothing, as a kept step does; a caller that needs to tell the two apart looks at
        // outcome.Cancelled before handing the outcome over.
        return std::nullopt;
    }
    if (outcome.Failure) {
        return outcome.Failure;
    }
    // Compares pointers, not contents: Current must still be the very set the step ran from.
    // Otherwise Removed would not fit it and Undo would bring back wrong candidates.
    if (outcome.From != Current || !outcome.Left) {
        return Message::Error("The search changed while the step ran; the step was not kept");
    }
    if (droppedUndone != nullptr) {
        *droppedUndone = Redo.size();
    }
    // The undone steps hold what they took from the earlier candidates, which this step now
    // replaces.
    Redo.clear();
    Step step;
    step.Request = outcome.Request;
    // Null marks a step that ran from every offset; Undo and RedoStep rely on it. A step that ran
    // from a set always gets a set here, if an empty one.
    step.Removed = outcome.From ? (outcome.Removed ? std::move(outcome.Removed) : CandidateSet::Empty()) : nullptr;
    // Counted before Left is moved into Current below.
    step.Left = outcome.Left->Count();
    History.push_back(std::move(step));
    Current = std::move(outcome.Left);
    return std::nullopt;
}

std::optional<Message> StateSearch::Narrow(const StepRequest& request, ProgressSink& progress,
                                           const std::atomic<bool>* cancel)
{
    if (auto refusal = CheckStep(request)) {
        return refusal;
    }
    StepOutcome outcome = RunStep(Snap(), request, progress, cancel);
    // Copied out first, as Commit takes the outcome away.
    std::optional<Message> warning = outcome.Warning;
    if (auto failure = Commit(std::move(outcome))) {
        return failure;
    }
    return warning;
}

bool StateSearch::Undo()
{
    if (History.empty()) {
        return false;
    }
    Step step = std::move(History.back());
    History.pop_back();
    // A step from every offset has no list of what it removed. Its result is put in Kept for
    // RedoStep, and the search returns to Start.
    if (!step.Removed) {
        step.Kept = Current;
        Current = Start;
    } else if (!step.Removed->IsEmpty()) {
        // With candidates 4 and 12 left and 8 removed, this gives 4, 8 and 12 again.
        Current = CandidateSet::Union(*Current, *step.Removed);
    }
    Redo.push_back(std::move(step));
    return true;
}

bool StateSearch::RedoStep()
{
    if (Redo.empty()) {
        return false;
    }
    Step step = std::move(Redo.back());
    Redo.pop_back();
    // Undo sets Kept just where Removed is null, so the branch below can read Removed.
    if (step.Kept) {
        Current = std::move(step.Kept);
        step.Kept.reset();
    } else if (!step.Removed->IsEmpty()) {
        // The reverse of the union in Undo: 4, 8 and 12 without the removed 8 are 4 and 12.
        Current = CandidateSet::Difference(*Current, *step.Removed);
    }
    History.push_back(std::move(step));
    return true;
}

void StateSearch::UndoTo(std::size_t count)
{
    // With three steps, a count of 1 undoes two, which RedoStep can bring back; a count of three
    // or more changes nothing.
    while (History.size() > count && Undo()) {
    }
}

// Oldest first and without the undone steps, in the order Replay runs them.
std::vector<StepRequest> StateSearch::Requests() const
{
    std::vector<StepRequest> requests;
    requests.reserve(History.size());
    for (const Step& step : History) {
        requests.push_back(step.Request);
    }
    return requests;
}

StateSearch::ReplayOutcome StateSearch::Replay(const Snapshot& from, const std::vector<StepRequest>& requests,
                                               ProgressSink& progress, const std::atomic<bool>* cancel)
{
    ReplayOutcome outcome;
    outcome.Settings = from.Settings;
    outcome.Start = from.Start;
    // Runs from the start set, not from the snapshot's present candidates, since the steps are
    // done over from the first.
    outcome.Candidates = from.Start;
    progress.BeginProgress();
    // Three requests make a whole of 3 * BarTicks, and ShareOfTicks gives each step its third.
    TickSpread ticks(progress, static_cast<std::int64_t>(requests.size()) * ProgressSink::BarTicks);
    Snapshot snapshot = from;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (cancel != nullptr && cancel->load()) {
            outcome.Cancelled = true;
            return outcome;
        }
        // Each step narrows what the one before left; states and settings stay those of `from`.
        snapshot.Candidates = outcome.Candidates;
        ShareOfTicks share(ticks, i);
        StepOutcome step = RunStep(snapshot, requests[i], share, cancel);
        if (step.Cancelled) {
            outcome.Cancelled = true;
            return outcome;
        }
        if (step.Failure) {
            outcome.FailedStep = i;
            outcome.Failure = step.Failure;
            // The steps before the failed one stay in the outcome with their candidates, so
            // AdoptReplay can still take them over.
            break;
        }
        if (step.Warning) {
            outcome.Warnings.push_back(*step.Warning);
        }
        Step kept;
        kept.Request = requests[i];
        // Decided as in Commit, and before Candidates is replaced below: it tells whether this
        // step ran from every offset.
        kept.Removed = outcome.Candidates ? (step.Removed ? step.Removed : CandidateSet::Empty()) : nullptr;
        kept.Left = step.Left->Count();
        outcome.History.push_back(std::move(kept));
        outcome.Candidates = std::move(step.Left);
    }
    return outcome;
}

void StateSearch::AdoptReplay(ReplayOutcome outcome)
{
    // A cancelled replay holds a part of the steps at most, so the search stays as it was.
    if (outcome.Cancelled) {
        return;
    }
    // Settings, start, steps and candidates belong together and are taken over as one. The list of
    // states is left alone, and the old undone steps go, as they fit the replaced candidates.
    Config = outcome.Settings;
    Start = std::move(outcome.Start);
    History = std::move(outcome.History);
    Current = std::move(outcome.Candidates);
    Redo.clear();
}

} // namespace marvek
