#pragma once

#include "scan/match_rule.h"
#include "text/message.h"
#include "scan/progress_sink.h"
#include "search/search_state.h"
#include "scan/value_type.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// A search over several save states of one game: the states in the order
// they were taken, the value type, the offsets that take part, and the
// history of the steps that narrowed the candidates. Every step is one
// FileScan of two states with a MatchRule over the candidates left by the
// step before; each step keeps its own list, so that undo reads nothing.
// Values are never kept per candidate: they are read from the states when
// they are shown, sorted or exported.
//
// A step runs in two halves so that it can run on a worker thread: RunStep
// reads a Snapshot and changes nothing; Commit, on the search's own thread,
// appends the result. Nothing ever writes a state's file.
class StateSearch {
public:
    using OffsetList = std::vector<std::int64_t>;
    using SharedOffsets = std::shared_ptr<const OffsetList>;
    static constexpr std::int64_t NoEnd = std::numeric_limits<std::int64_t>::max();

    // One step: the state narrowed (the newer one), the state it is compared
    // against, the test and its operand (N of "increased by N", V of
    // "equals V"). States are named by their id, so that moving a state in
    // the list leaves the steps as they were.
    struct StepRequest {
        std::uint64_t State = 0;
        std::uint64_t Base = 0;
        MatchRule::Test Test = MatchRule::Test::Differ;
        std::int64_t Operand = 0;
        bool operator==(const StepRequest&) const = default;
    };
    struct Step {
        StepRequest Request;
        SharedOffsets Candidates;  // the offsets left after the step
    };
    // What a step, an export or a sort reads, shared with the search: a
    // worker thread may read it while the search is shown.
    struct Snapshot {
        std::vector<std::shared_ptr<SearchState>> States;
        ValueType Type;
        int Align = 1;
        std::int64_t RangeStart = 0;
        std::int64_t RangeEnd = NoEnd;
        SharedOffsets Candidates;  // null: every offset
    };
    struct StepOutcome {
        StepRequest Request;
        SharedOffsets From;        // the candidates the step started from
        SharedOffsets Candidates;  // the offsets left; null unless it finished
        std::optional<Message> Failure;
        std::optional<Message> Warning;
        bool Cancelled = false;
        // States found unreadable by the failed step, with the reason.
        std::vector<std::pair<std::uint64_t, std::string>> Unreadable;
    };

    // The tests a step may use: changed, unchanged, increased, decreased,
    // increased by N, decreased by N and equals V.
    static bool IsStepTest(MatchRule::Test test);
    // "decreased by 5", "equals 40", "changed", ...
    static std::string TestText(MatchRule::Test test, std::int64_t operand);

    // Status.
    std::size_t StateCount() const { return States.size(); }
    const SearchState& State(std::size_t index) const { return *States.at(index); }
    std::optional<std::size_t> IndexOf(std::uint64_t id) const;
    const ValueType& Type() const { return Values; }
    int Align() const { return AlignBytes; }
    bool HasRange() const { return RangeStart != 0 || RangeEnd != NoEnd; }
    std::int64_t RangeFirst() const { return RangeStart; }
    std::int64_t RangeLast() const { return RangeEnd; }  // exclusive
    // The earlier report the search starts from; empty for every offset.
    const std::string& StartReport() const { return StartPath; }
    const SharedOffsets& StartOffsets() const { return Start; }
    const std::vector<Step>& Steps() const { return History; }
    // The candidates now: the last step's, else the start's; null while
    // every offset is a candidate.
    SharedOffsets Candidates() const;
    // "State 3 against state 2: decreased by 5", with the states' places in
    // the list as it is now.
    std::string Describe(std::size_t step) const;
    // The first step that reads the state at `index`, if any.
    std::optional<std::size_t> FirstStepUsing(std::size_t index) const;
    Snapshot Snap() const;

    // Settings. Each of them starts the search again: the steps are dropped.
    void SetValueType(const ValueType& type);
    void SetAlign(int align);
    // Only windows at start <= offset < end; (0, NoEnd) for every offset.
    void SetRange(std::int64_t start, std::int64_t end);

    // States.
    // Adds the state at `path` at the end. When it cannot be read, returns
    // the message and adds nothing, or with `keepUnreadable` (a saved search
    // opened again) adds it marked.
    // `member` names the member to take from zip archives with several; for
    // such an archive without it, `choices` (when given) gets its members.
    std::optional<Message> AddState(const std::string& path, bool keepUnreadable = false,
                                    const std::string& member = {}, std::vector<ArchiveMember>* choices = nullptr);
    // Removes a state, undoing first the steps from FirstStepUsing(index).
    void RemoveState(std::size_t index);
    void MoveState(std::size_t from, std::size_t to);
    // Marks the states that cannot be read any more or were changed since
    // they were added; returns their indices.
    std::vector<std::size_t> CheckStates();

    // The start. Each drops the steps.
    // The offsets of an earlier report of this tool; on failure returns the
    // message and leaves the search as it was.
    std::optional<Message> StartFromReport(const std::string& path);
    // Offsets given by the caller, strictly increasing, with the name of
    // where they came from (shown as the start of the history).
    void StartFromOffsets(OffsetList offsets, std::string source);
    void StartFromEveryOffset();

    // Steps.
    // The step of the last state against the one before it, or against the
    // first state; nothing while there are fewer than two states.
    std::optional<StepRequest> NextStep(MatchRule::Test test, std::int64_t operand, bool againstFirst) const;
    // Why the step cannot run now, if it cannot.
    std::optional<Message> CheckStep(const StepRequest& request) const;
    // Runs the step over a snapshot; safe on a worker thread. A cancel or a
    // failure leaves the result empty.
    static StepOutcome RunStep(const Snapshot& from, const StepRequest& request, ProgressSink& progress,
                               const std::atomic<bool>* cancel = nullptr);
    // Appends a finished step. A failed one marks the states it found
    // unreadable and returns its message; a cancelled one changes nothing.
    std::optional<Message> Commit(StepOutcome outcome);
    // CheckStep, RunStep and Commit in one go, on the caller's thread. The
    // step's warning, if any, is returned too.
    std::optional<Message> Narrow(const StepRequest& request, ProgressSink& progress,
                                  const std::atomic<bool>* cancel = nullptr);
    // Keeps the first `count` steps.
    void UndoTo(std::size_t count);

private:
    std::vector<std::shared_ptr<SearchState>> States;
    std::uint64_t NextId = 1;
    ValueType Values;
    int AlignBytes = 1;
    std::int64_t RangeStart = 0;
    std::int64_t RangeEnd = NoEnd;
    std::string StartPath;
    SharedOffsets Start;
    std::vector<Step> History;
};

} // namespace marvek
