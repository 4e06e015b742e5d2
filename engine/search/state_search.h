#pragma once

#include "decode/archive_member.h"
#include "scan/match_rule.h"
#include "scan/progress_sink.h"
#include "scan/typed_offset.h"
#include "search/candidate_set.h"
#include "search/search_settings.h"
#include "search/search_state.h"
#include "search/snapshot_store.h"
#include "search/step_request.h"
#include "text/message.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marvek {

// A search over several save states of one game: the states in the order
// they were taken, each with the bytes the search keeps; the value type and
// the offsets that take part; and the history of the steps that narrowed
// the candidates. Each step names the two states it compares. The history
// costs little: the candidates now are the last step's survivors, each
// step keeps only what it removed (a bitmap, or a list when few went), and
// undo puts those back; a step from every offset keeps nothing, as undoing
// it brings back every offset. Values are never kept per candidate: they are
// read from the states when they are shown, sorted or exported.
//
// A step runs in two halves so that it can run on a worker thread: RunStep
// reads a Snapshot and changes nothing; Commit, on the search's own thread,
// appends the result. Nothing ever writes a state's file.
class StateSearch {
public:
    using Test = MatchRule::Test;
    using Shared = CandidateSet::Shared;
    static constexpr std::int64_t NoEnd = SearchSettings::NoEnd;

    struct Step {
        StepRequest Request;
        // What the step removed; null for a step from every offset.
        Shared Removed;
        // Only for an undone step from every offset: what it left.
        Shared Kept;
        std::size_t Left = 0;  // candidates after the step
    };
    // What a step, an export or a sort reads, shared with the search: a
    // worker thread may read it while the search is shown.
    struct Snapshot {
        std::vector<std::shared_ptr<SearchState>> States;
        SearchSettings Settings;
        Shared Start;       // null: every offset
        Shared Candidates;  // null: every offset
        // The states of the current step, base and newer, for the
        // difference column; nothing before the first step.
        std::optional<std::pair<std::size_t, std::size_t>> Pair;
    };
    struct StepOutcome {
        StepRequest Request;
        Shared From;  // the candidates the step started from
        Shared Left;  // null unless it finished
        Shared Removed;
        std::optional<Message> Failure;
        std::optional<Message> Warning;
        bool Cancelled = false;
    };
    // The steps run again over the same states with other settings, another
    // start, or states in other places.
    struct ReplayOutcome {
        SearchSettings Settings;
        Shared Start;
        std::vector<Step> History;
        Shared Candidates;
        std::vector<Message> Warnings;
        // The step that could not run, its reason; the steps before it are
        // kept.
        std::optional<std::size_t> FailedStep;
        std::optional<Message> Failure;
        bool Cancelled = false;
    };

    static bool IsStepTest(Test test);

    // Status.
    std::size_t StateCount() const { return States.size(); }
    const SearchState& State(std::size_t index) const { return *States.at(index); }
    const std::shared_ptr<SearchState>& SharedState(std::size_t index) const { return States.at(index); }
    std::optional<std::size_t> IndexOf(std::uint64_t id) const;
    const SearchSettings& Settings() const { return Config; }
    const ValueType& Type() const { return Config.Type; }
    int Align() const { return Config.Align; }
    bool HasRange() const { return Config.HasRange(); }
    std::int64_t RangeFirst() const { return Config.RangeStart; }
    std::int64_t RangeLast() const { return Config.RangeEnd; }  // exclusive
    // The earlier report the search starts from; empty for every offset.
    const std::string& StartReport() const { return StartPath; }
    const Shared& StartOffsets() const { return Start; }
    const std::vector<Step>& Steps() const { return History; }
    // The steps undone, the next to redo first.
    const std::vector<Step>& Undone() const { return Redo; }
    // The candidates now; null while every offset is a candidate.
    const Shared& Candidates() const { return Current; }
    // "state 3 → state 4: decreased", with the states' places now.
    std::string Describe(const StepRequest& request) const;
    std::string Describe(std::size_t step) const { return Describe(History.at(step).Request); }
    // The first step that reads the state at `index`, if any.
    std::optional<std::size_t> FirstStepUsing(std::size_t index) const;
    Snapshot Snap() const;
    // The states of the step a new step compares by default: the first
    // state no step has narrowed yet against the one before it, so that
    // states added together are taken pair by pair in order, as marvek-scan
    // takes its files; when every state was narrowed, the newest against
    // the one before it. Nothing with fewer than two states.
    std::optional<std::pair<std::size_t, std::size_t>> NextPair() const;

    // Settings. Without steps they apply at once; with steps, Replay runs
    // the steps again with them and AdoptReplay takes the result.
    void SetSettings(const SearchSettings& settings);

    // States. The id of a new state comes from NewId.
    std::uint64_t NewId() { return NextId++; }
    void AddState(std::shared_ptr<SearchState> state);
    // Reads the state at `path` into `store` and adds it, on the caller's
    // thread. The message when it cannot be read; for a zip archive with
    // several members and none named, `choices` (when given) gets them.
    std::optional<Message> AddFile(const std::string& path, SnapshotStore& store, const std::string& member = {},
                                   std::vector<ArchiveMember>* choices = nullptr);
    // Removes a state and every step that reads it; the steps after those
    // would start from other candidates: Replay runs them again (the
    // session does). Returns the steps kept as requests.
    void RemoveState(std::size_t index);
    void MoveState(std::size_t from, std::size_t to);
    // The first state before `index` whose size differs from it, if any.
    std::optional<std::size_t> SizeDiffersFrom(std::size_t index) const;

    // The start. Each drops the steps. A search over several types starts
    // from a report that lists types, from its pairs of the search's types.
    std::optional<Message> StartFromReport(const std::string& path);
    // Offsets in increasing order; over several types, the numbers of
    // (offset, lane) pairs (SearchSettings::PairOf).
    void StartFromOffsets(std::vector<std::int64_t> offsets, std::string source);
    // Over several types: the pairs of an earlier report (each lane the
    // index of its type in ValueType::Every()) whose type is a lane of the
    // search, in the order of the report.
    void StartFromPairs(const std::vector<TypedOffset>& pairs, std::string source);
    void StartFromEveryOffset();

    // Steps.
    // A request for `test` over the pair (base, state), places in the list.
    // The numbers as typed: read as values of the search's type when the
    // step is checked and run.
    StepRequest Request(std::size_t base, std::size_t state, Test test, std::string operand = {},
                        std::string before = {}, bool exact = false) const;
    // Why the step cannot run now, if it cannot.
    std::optional<Message> CheckStep(const StepRequest& request) const;
    // Runs the step over a snapshot; safe on a worker thread. A cancel or a
    // failure leaves the result empty. A step over no candidate reads
    // nothing.
    static StepOutcome RunStep(const Snapshot& from, const StepRequest& request, ProgressSink& progress,
                               const std::atomic<bool>* cancel = nullptr);
    // Appends a finished step and drops the undone steps (their count is
    // returned in `droppedUndone`); a cancelled one changes nothing.
    std::optional<Message> Commit(StepOutcome outcome, std::size_t* droppedUndone = nullptr);
    // CheckStep, RunStep and Commit in one go, on the caller's thread. The
    // step's warning, if any, is returned too.
    std::optional<Message> Narrow(const StepRequest& request, ProgressSink& progress,
                                  const std::atomic<bool>* cancel = nullptr);
    // Undoes the last step, keeping it for redo; false when there is none.
    bool Undo();
    bool RedoStep();
    // Keeps the first `count` steps, the later ones for redo.
    void UndoTo(std::size_t count);
    void DropUndone() { Redo.clear(); }

    // Runs `requests` from `start` over the states of `from` with its
    // settings; safe on a worker thread. BeginProgress, then ticks 1 to 255
    // over all the steps.
    static ReplayOutcome Replay(const Snapshot& from, const std::vector<StepRequest>& requests, ProgressSink& progress,
                                const std::atomic<bool>* cancel = nullptr);
    // Takes a finished replay's settings, start and steps; the undone steps
    // are dropped. A cancelled replay changes nothing.
    void AdoptReplay(ReplayOutcome outcome);
    std::vector<StepRequest> Requests() const;

private:
    std::vector<std::shared_ptr<SearchState>> States;
    std::uint64_t NextId = 1;
    SearchSettings Config;
    std::string StartPath;
    Shared Start;
    std::vector<Step> History;
    std::vector<Step> Redo;
    Shared Current;
};

} // namespace marvek
