#include "steps_task.h"

#include "force_rule.h"
#include "io/output_file.h"
#include "layout/byte_order_choice.h"
#include "layout_scope.h"
#include "ranked_rows.h"
#include "report/listed_offsets.h"
#include "report/match_report.h"
#include "report/report_target.h"
#include "search/snapshot_store.h"
#include "search/state_loader.h"
#include "search/state_search.h"
#include "value_reader.h"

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

// One type's hunt: its type and the candidates its steps left.
struct TypeHunt {
    marvek::ValueType Type;
    marvek::CandidateSet::Shared Left;
};

// The search's settings for `type` from the options and the layout of
// File 1.
marvek::SearchSettings SettingsOf(const CommandLine& line, const LayoutScope& scope, const marvek::ValueType& type,
                                  double tolerance)
{
    marvek::SearchSettings settings;
    settings.Type = type;
    settings.Align = line.alignOf(type);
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

// The states read once, decoded as the comparison decodes them; the failure
// to print. `readAs` gets the line that says what they were read as, empty
// when nothing was decoded.
std::optional<std::string> LoadStates(const CommandLine& line, marvek::SnapshotStore& store, States& states,
                                      std::string& readAs)
{
    bool decoded = false;
    for (std::size_t slot = 0; slot + 1 < line.files.size(); ++slot) {
        const std::string& path = line.files[slot];
        marvek::StateLoader::Loaded loaded = marvek::StateLoader::Load(path, line.member, line.decodedLimit, store,
                                                                       nullptr);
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

// The offsets of --within for `type`: all of a report of one type, those of
// its type in a report of several. The refusal of a report of the other
// kind.
std::optional<std::string> ReadWithin(const CommandLine& line, const std::vector<marvek::ValueType>& types,
                                      std::vector<std::vector<std::int64_t>>& offsets)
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
    offsets.assign(types.size(), {});
    if (!typed) {
        offsets[0] = earlier.TakeOffsets();
        return std::nullopt;
    }
    const std::vector<marvek::ValueType>& every = marvek::ValueType::Every();
    for (const marvek::TypedOffset& pair : earlier.Pairs()) {
        const auto at = std::find(types.begin(), types.end(), every[pair.Lane]);
        if (at != types.end()) {
            offsets[static_cast<std::size_t>(at - types.begin())].push_back(pair.Offset);
        }
    }
    return std::nullopt;
}

// Runs the steps over the states for one type; the failure to print.
std::optional<std::string> Narrow(const CommandLine& line, marvek::StateSearch& search)
{
    Silent silent;
    for (std::size_t k = 0; k < line.steps.size(); ++k) {
        const CommandLine::StepWord& word = line.steps[k];
        const marvek::StepRequest request = search.Request(k, k + 1, word.row->Test, word.amount);
        if (auto said = search.Narrow(request, silent); said && said->IsError()) {
            return "--steps " + word.text + " (state " + std::to_string(k + 1) + " to " + std::to_string(k + 2) +
                   "): " + said->Text;
        }
        if (search.Candidates() && search.Candidates()->IsEmpty()) {
            break;
        }
    }
    return std::nullopt;
}

// The value of `type` at `offset` in each state; bytes past a state's end
// read as 0.
std::vector<std::uint64_t> ValuesAt(const States& states, const marvek::ValueType& type, std::int64_t offset)
{
    std::vector<std::uint64_t> values;
    for (const auto& state : states) {
        unsigned char bytes[8] = {};
        state->Content().ReadAt(offset, bytes, static_cast<std::size_t>(type.Width));
        values.push_back(type.Read(bytes));
    }
    return values;
}

// Writes REPORT: the survivors of every hunt by offset, then type, with
// their values in every state; the pairs for the ranking when few are left.
// The failure to print.
std::optional<std::string> Write(const CommandLine& line, const States& states, const std::vector<TypeHunt>& hunts,
                                 std::size_t total, std::vector<marvek::CandidateRanking::Pair>& ranked)
{
    const bool typed = !line.types.empty();
    std::vector<marvek::ValueType> lanes;
    for (const TypeHunt& hunt : hunts) {
        lanes.push_back(hunt.Type);
    }
    marvek::MatchReport report;
    if (!report.Create(line.files.back(), {}, states.size(), hunts.front().Type,
                       typed ? lanes : std::vector<marvek::ValueType>{})) {
        return report.Error();
    }
    const bool keep = total <= RankedRows::Most * hunts.size();
    // Each hunt's next survivor, -1 past its last.
    std::vector<std::size_t> next(hunts.size(), 0);
    std::vector<std::int64_t> head(hunts.size());
    const auto advance = [&](std::size_t k) {
        head[k] = next[k] < hunts[k].Left->Count() ? hunts[k].Left->At(next[k]) : -1;
        ++next[k];
    };
    for (std::size_t k = 0; k < hunts.size(); ++k) {
        advance(k);
    }
    for (std::int64_t number = 1;; ++number) {
        std::size_t lane = hunts.size();
        for (std::size_t k = 0; k < hunts.size(); ++k) {
            if (head[k] >= 0 && (lane == hunts.size() || head[k] < head[lane])) {
                lane = k;
            }
        }
        if (lane == hunts.size() || report.Failed()) {
            break;
        }
        const std::int64_t offset = head[lane];
        advance(lane);
        const std::vector<std::uint64_t> values = ValuesAt(states, lanes[lane], offset);
        if (typed) {
            report.WriteTypedLine(number, offset, lane, values);
        } else {
            report.WriteLine(number, offset, values);
        }
        if (keep) {
            ranked.push_back({offset, lanes[lane], values});
        }
    }
    if (!report.Close()) {
        return report.Error();
    }
    return std::nullopt;
}

// The hunt of each type whose numbers fit; the failure to print.
std::optional<std::string> Hunt(const CommandLine& line, const LayoutScope& scope, const marvek::ValueType& single,
                                const States& states, std::vector<TypeHunt>& hunts)
{
    const std::vector<marvek::ValueType> types = line.types.empty() ? std::vector{single} : line.types;
    double tolerance = 0;
    if (!line.toleranceText.empty()) {
        std::string refusal;
        const auto read = ValueReader::Tolerance(line.toleranceText, refusal);
        if (!read) {
            return refusal;
        }
        tolerance = *read;
    }
    std::vector<std::vector<std::int64_t>> within;
    if (!line.within.empty()) {
        if (auto refusal = ReadWithin(line, types, within)) {
            return refusal;
        }
    }
    std::optional<std::string> firstRefusal;
    for (std::size_t k = 0; k < types.size(); ++k) {
        // A type the numbers do not fit is left out of a hunt over several.
        if (auto refusal = CheckAmounts(line, types[k])) {
            firstRefusal = firstRefusal ? firstRefusal : refusal;
            continue;
        }
        marvek::StateSearch search;
        for (const auto& state : states) {
            search.AddState(state);
        }
        search.SetSettings(SettingsOf(line, scope, types[k], tolerance));
        if (!within.empty()) {
            search.StartFromOffsets(std::move(within[k]), line.within);
        }
        if (auto failure = Narrow(line, search)) {
            return failure;
        }
        if (search.Candidates()) {
            hunts.push_back({types[k], search.Candidates()});
        }
    }
    if (hunts.empty()) {
        return line.types.empty() ? *firstRefusal : "no type searched holds the N of --steps: " + *firstRefusal;
    }
    return std::nullopt;
}

// The report with the values of every state and, when few are left, the
// ranked rows; the exit status.
int WriteReport(const CommandLine& line, const States& states, const std::vector<TypeHunt>& hunts,
                const LayoutScope& scope)
{
    const std::string& reportPath = line.files.back();
    const bool toOutput = reportPath == marvek::OutputFile::StandardOutput;
    std::size_t matches = 0;
    for (const TypeHunt& hunt : hunts) {
        matches += hunt.Left ? hunt.Left->Count() : 0;
    }
    if (matches == 0) {
        std::fprintf(stderr, "marvek-scan: No match: %s\n",
                     toOutput ? "nothing was written to standard output"
                              : (Quoted(reportPath) + " was left as it was").c_str());
        return ExitNoMatch;
    }
    // A state's own file is never the report.
    for (std::size_t k = 0; k < states.size() && !toOutput; ++k) {
        if (states[k]->IsFileAt(reportPath)) {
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
    if (auto failure = Write(line, states, hunts, matches, ranked)) {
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
    LayoutScope scope;
    if (auto refusal = scope.Prepare(line)) {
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
    if (auto failure = LoadStates(line, store, states, readAs)) {
        return Fail(*failure);
    }
    std::vector<TypeHunt> hunts;
    if (auto failure = Hunt(line, scope, type, states, hunts)) {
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
    return WriteReport(line, states, hunts, scope);
}
