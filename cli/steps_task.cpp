#include "steps_task.h"

#include "force_rule.h"
#include "io/output_file.h"
#include "layout/byte_order_choice.h"
#include "layout_scope.h"
#include "ranked_rows.h"
#include "report/listed_offsets.h"
#include "report/match_report.h"
#include "report/report_target.h"
#include "search/candidate_values.h"
#include "search/snapshot_store.h"
#include "search/state_loader.h"
#include "search/state_search.h"
#include "terminal_progress.h"
#include "value_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using States = std::vector<std::shared_ptr<marvek::SearchState>>;

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

struct Silent : marvek::ProgressSink {
    void BeginProgress() override {}
    void Tick(std::int64_t) override {}
};

// The search's settings from the options and the layout of File 1: one
// type, or a lane each of `lanes` (the types the steps' numbers fit).
marvek::SearchSettings SettingsOf(const CommandLine& line, const LayoutScope& scope, const marvek::ValueType& single,
                                  const std::vector<marvek::ValueType>& lanes, double tolerance)
{
    marvek::SearchSettings settings;
    settings.Type = lanes.empty() ? single : lanes.front();
    settings.Align = lanes.empty() ? line.alignOf(single) : line.align;
    settings.Lanes = lanes;
    settings.NaturalAlign = !lanes.empty() && line.alignNatural;
    settings.Phases = scope.AlignPhases();
    settings.Tolerance = tolerance;
    if (line.range) {
        settings.RangeStart = line.range->first;
        settings.RangeEnd = line.range->second;
    }
    if (scope.SpanShared()) {
        settings.RangeEnd = std::min(settings.RangeEnd, scope.SharedLength());
    }
    if (scope.Selected()) {
        for (const marvek::RegionSelection::Range& range : scope.Selected()->Ranges()) {
            settings.Spans.push_back({static_cast<std::int64_t>(range.Start), static_cast<std::int64_t>(range.End)});
        }
    }
    return settings;
}

// Each word's N, read for `type`; the refusal to print.
std::optional<std::string> CheckAmounts(const CommandLine& line, const marvek::ValueType& type)
{
    const ValueReader reader(type, line.types.empty() ? ValueReader::WaysOut::Told : ValueReader::WaysOut::Left);
    for (const CommandLine::StepWord& word : line.steps) {
        if (!word.row->TakesOperand()) {
            continue;
        }
        std::string refusal;
        if (!reader.Amount("--steps " + std::string(word.row->Spoken), word.amount, word.row->LowestAmount, refusal)) {
            return refusal;
        }
    }
    return std::nullopt;
}

// The states read once, decoded as the comparison decodes them: those the
// layouts were read from taken over from `scope`, the others opened here.
// The failure to print. `readAs` gets the line that says what they were
// read as, empty when nothing was decoded.
std::optional<std::string> LoadStates(const CommandLine& line, LayoutScope& scope, marvek::SnapshotStore& store,
                                      States& states, std::string& readAs)
{
    bool decoded = false;
    for (std::size_t slot = 0; slot + 1 < line.files.size(); ++slot) {
        const std::string& path = line.files[slot];
        marvek::OpenedState* opened = scope.TakeOpened(slot);
        marvek::StateLoader::Loaded loaded =
            opened != nullptr ? marvek::StateLoader::FromOpened(*opened, store, nullptr)
                              : marvek::StateLoader::Load(path, line.member, line.decodedLimit, store, nullptr);
        if (!loaded.Bytes) {
            return "cannot open File " + std::to_string(slot + 1) + " " + Quoted(path) + ": " + loaded.Problem;
        }
        decoded = decoded || !loaded.ReadAs.empty();
        readAs += (slot == 0 ? "File " : "; File ") + std::to_string(slot + 1) + ": " +
                  (loaded.ReadAs.empty() ? "as it is" : loaded.ReadAs);
        auto state = std::make_shared<marvek::SearchState>(slot + 1, path, line.member, loaded.ReadAs, loaded.Bytes,
                                                           loaded.Stamp);
        state->SetInnermost(loaded.Innermost);
        states.push_back(std::move(state));
    }
    if (!decoded) {
        readAs.clear();
    }
    return std::nullopt;
}

// The search starts from the offsets of --within: all of a report of one
// type, the pairs of the search's types in a report of several. The
// refusal of a report of the other kind.
std::optional<std::string> StartWithin(const CommandLine& line, marvek::StateSearch& search)
{
    marvek::ListedOffsets earlier;
    if (auto failure = earlier.Read(line.within)) {
        return failure->Text;
    }
    const bool typed = !line.types.empty();
    if (earlier.Typed() != typed) {
        return "The earlier report " + Quoted(line.within) +
               (typed ? " lists offsets of one type: --any-type and --types search within a report that lists types"
                      : " lists offsets with their types: search within it with --any-type or --types");
    }
    if (typed) {
        search.StartFromPairs(earlier.Pairs(), line.within);
    } else {
        search.StartFromOffsets(earlier.TakeOffsets(), line.within);
    }
    return std::nullopt;
}

// Runs the steps, one a pair of states in order, with the progress bar over
// them all; the failure to print.
std::optional<std::string> Narrow(const CommandLine& line, marvek::StateSearch& search)
{
    std::vector<marvek::StepRequest> requests;
    for (std::size_t k = 0; k < line.steps.size(); ++k) {
        requests.push_back(search.Request(k, k + 1, line.steps[k].row->Test, line.steps[k].amount));
    }
    TerminalProgress terminal(stderr);
    Silent silent;
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    marvek::StateSearch::ReplayOutcome outcome = marvek::StateSearch::Replay(
        search.Snap(), requests, showProgress ? static_cast<marvek::ProgressSink&>(terminal) : silent);
    terminal.finish();
    if (outcome.Failure) {
        const std::size_t k = *outcome.FailedStep;
        return "--steps " + line.steps[k].text + " (state " + std::to_string(k + 1) + " to " + std::to_string(k + 2) +
               "): " + outcome.Failure->Text;
    }
    search.AdoptReplay(std::move(outcome));
    return std::nullopt;
}

// Writes each survivor's line with its values in every state, by offset,
// then type; keeps the pairs for the ranking when asked.
class ReportLines : public marvek::CandidateValues::Visitor {
public:
    ReportLines(marvek::MatchReport& report, const marvek::SearchSettings& settings,
                std::vector<marvek::CandidateRanking::Pair>* ranked)
        : Report(report), Settings(settings), Ranked(ranked)
    {
    }
    void OnValues(std::size_t index, std::int64_t offset, std::span<const std::uint64_t> values) override
    {
        Report.WriteLine(static_cast<std::int64_t>(index) + 1, offset, values);
        Keep(offset, Settings.Type, values);
    }
    void OnTypedValues(std::size_t index, std::int64_t offset, std::size_t lane,
                       std::span<const std::uint64_t> values) override
    {
        Report.WriteTypedLine(static_cast<std::int64_t>(index) + 1, offset, lane, values);
        Keep(offset, Settings.LaneType(lane), values);
    }
    bool Stopped() const override { return Report.Failed(); }

private:
    void Keep(std::int64_t offset, const marvek::ValueType& type, std::span<const std::uint64_t> values)
    {
        if (Ranked != nullptr) {
            Ranked->push_back({offset, type, std::vector<std::uint64_t>(values.begin(), values.end())});
        }
    }
    marvek::MatchReport& Report;
    const marvek::SearchSettings& Settings;
    std::vector<marvek::CandidateRanking::Pair>* Ranked;
};

// Writes REPORT: the survivors by offset, then type, with their values in
// every state; the pairs for the ranking when few are left. The failure to
// print.
std::optional<std::string> Write(const CommandLine& line, const marvek::StateSearch& search,
                                 std::vector<marvek::CandidateRanking::Pair>& ranked)
{
    const marvek::SearchSettings& settings = search.Settings();
    marvek::MatchReport report;
    if (!report.Create(line.files.back(), {}, search.StateCount(), settings.Type, settings.Lanes)) {
        return report.Error();
    }
    const bool keep = search.Candidates()->Count() <= RankedRows::Most * settings.LaneCount();
    std::vector<std::size_t> all(search.StateCount());
    for (std::size_t k = 0; k < all.size(); ++k) {
        all[k] = k;
    }
    ReportLines lines(report, settings, keep ? &ranked : nullptr);
    Silent silent;
    const marvek::CandidateValues::Outcome read = marvek::CandidateValues::Read(search.Snap(), all, silent, nullptr, lines);
    if (read.Failure) {
        report.Discard();
        return read.Failure->Text;
    }
    if (!report.Close()) {
        return report.Error();
    }
    return std::nullopt;
}

// The search over the types whose numbers fit, its steps run; the failure
// to print.
std::optional<std::string> Hunt(const CommandLine& line, const LayoutScope& scope, const marvek::ValueType& single,
                                marvek::StateSearch& search)
{
    double tolerance = 0;
    if (!line.toleranceText.empty()) {
        std::string refusal;
        const auto read = ValueReader::Tolerance(line.toleranceText, refusal);
        if (!read) {
            return refusal;
        }
        tolerance = *read;
    }
    // A type the numbers do not fit is left out of a hunt over several.
    std::vector<marvek::ValueType> lanes;
    std::optional<std::string> firstRefusal;
    for (const marvek::ValueType& type : line.types.empty() ? std::vector{single} : line.types) {
        if (auto refusal = CheckAmounts(line, type)) {
            firstRefusal = firstRefusal ? firstRefusal : refusal;
            continue;
        }
        lanes.push_back(type);
    }
    if (!lanes.empty()) {
        search.SetSettings(SettingsOf(line, scope, single,
                                      line.types.empty() ? std::vector<marvek::ValueType>{} : lanes, tolerance));
    }
    // A report of the other kind is refused before the numbers.
    if (!line.within.empty()) {
        if (auto refusal = StartWithin(line, search)) {
            return refusal;
        }
    }
    if (lanes.empty()) {
        return line.types.empty() ? *firstRefusal : "no type searched holds the N of --steps: " + *firstRefusal;
    }
    return Narrow(line, search);
}

// The report with the values of every state and, when few are left, the
// ranked rows; the exit status.
int WriteReport(const CommandLine& line, const marvek::StateSearch& search, const LayoutScope& scope)
{
    const std::string& reportPath = line.files.back();
    const bool toOutput = reportPath == marvek::OutputFile::StandardOutput;
    const std::size_t matches = search.Candidates() ? search.Candidates()->Count() : 0;
    if (matches == 0) {
        std::fprintf(stderr, "marvek-scan: No match: %s\n",
                     toOutput ? "nothing was written to standard output"
                              : (Quoted(reportPath) + " was left as it was").c_str());
        return ExitNoMatch;
    }
    // A state's own file is never the report.
    for (std::size_t k = 0; k < search.StateCount() && !toOutput; ++k) {
        if (search.State(k).IsFileAt(reportPath)) {
            return Fail("the output file " + Quoted(reportPath) + " is File " + std::to_string(k + 1) +
                        " itself; choose another output file");
        }
    }
    ForceRule force(line.force);
    if (!marvek::MayReplaceWithoutAsking(reportPath)) {
        if (auto refusal = force.ConfirmReplace(reportPath)) {
            return Fail(refusal->Text);
        }
    }
    std::vector<marvek::CandidateRanking::Pair> ranked;
    if (auto failure = Write(line, search, ranked)) {
        return Fail(*failure);
    }
    std::fprintf(stderr, "marvek-scan: %zu %s written to %s\n", matches, matches == 1 ? "match" : "matches",
                 toOutput ? "standard output" : Quoted(reportPath).c_str());
    RankedRows::Print(stderr, ranked, scope.FirstLayout(), scope.AlignPhases());
    return ExitMatches;
}

} // namespace

int StepsTask::Run(const CommandLine& line)
{
    if (line.raw) {
        return Fail("--steps compares the states as they are decoded; it does not go with --raw");
    }
    // The layouts are read from the states decoded whole, which the search
    // then takes over: each state is read once.
    LayoutScope scope;
    if (auto refusal = scope.Prepare(line, true)) {
        return Fail(*refusal);
    }
    // One type is read in the byte order of File 1's console unless the
    // options say one; several types hold both orders.
    const marvek::ByteOrderChoice order(line.types.empty() ? scope.FirstLayout() : nullptr, line.askedOrder());
    marvek::ValueType type = line.valueType();
    type.BigEndian = order.BigEndian();
    marvek::SnapshotStore store;
    States states;
    std::string readAs;
    if (auto failure = LoadStates(line, scope, store, states, readAs)) {
        return Fail(*failure);
    }
    marvek::StateSearch search;
    for (const auto& state : states) {
        search.AddState(state);
    }
    if (auto failure = Hunt(line, scope, type, search)) {
        return Fail(*failure);
    }
    if (!scope.Note().empty()) {
        std::fprintf(stderr, "marvek-scan: note: %s\n", scope.Note().c_str());
    }
    if (order.ByLayout()) {
        std::fprintf(stderr, "marvek-scan: note: File 1 %s %s (--little-endian reads them low byte first)\n",
                     Quoted(line.files[0]).c_str(), order.Note("read").c_str());
    }
    if (!readAs.empty()) {
        std::fprintf(stderr, "marvek-scan: %s\n", readAs.c_str());
    }
    return WriteReport(line, search, scope);
}
