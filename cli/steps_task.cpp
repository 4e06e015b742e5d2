#include "steps_task.h"

#include "force_rule.h"
#include "io/output_file.h"
#include "layout/byte_order_choice.h"
#include "layout_scope.h"
#include "ranked_rows.h"
#include "report/report_target.h"
#include "search/candidate_export.h"
#include "search/candidate_values.h"
#include "search/snapshot_store.h"
#include "search/state_loader.h"
#include "search/state_search.h"
#include "value_reader.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

struct Silent : marvek::ProgressSink {
    void BeginProgress() override {}
    void Tick(std::int64_t) override {}
};

// The search's settings from the options and the layout of File 1.
marvek::SearchSettings SettingsOf(const CommandLine& line, const LayoutScope& scope, const marvek::ValueType& type,
                                  double tolerance)
{
    marvek::SearchSettings settings;
    settings.Type = type;
    settings.Align = line.align;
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

// Each word's N, read for the value type; the refusal to print.
std::optional<std::string> CheckAmounts(const CommandLine& line, const marvek::ValueType& type)
{
    const ValueReader reader(type);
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

// Collects each candidate's values, for the ranking.
class PairsOf : public marvek::CandidateValues::Visitor {
public:
    PairsOf(const marvek::ValueType& type, std::vector<marvek::CandidateRanking::Pair>& pairs)
        : Type(type), Pairs(pairs)
    {
    }
    void OnValues(std::size_t, std::int64_t offset, std::span<const std::uint64_t> values) override
    {
        Pairs.push_back({offset, Type, {values.begin(), values.end()}});
    }

private:
    marvek::ValueType Type;
    std::vector<marvek::CandidateRanking::Pair>& Pairs;
};

// The states read once, into the search, decoded as the comparison decodes
// them; the failure to print. `readAs` gets the line that says what they
// were read as, empty when nothing was decoded.
std::optional<std::string> AddStates(const CommandLine& line, marvek::StateSearch& search,
                                     marvek::SnapshotStore& store, std::string& readAs)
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
        auto state = std::make_shared<marvek::SearchState>(search.NewId(), path, line.member, loaded.ReadAs,
                                                           loaded.Bytes, loaded.Stamp);
        state->SetInnermost(loaded.Innermost);
        search.AddState(std::move(state));
    }
    if (!decoded) {
        readAs.clear();
    }
    return std::nullopt;
}

// Runs the steps; the failure to print. Stops early once nothing is left.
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

// The report with the values of every state and, when few are left, the
// ranked rows; the exit status.
int WriteReport(const CommandLine& line, const marvek::StateSearch& search, const marvek::ValueType& type,
                const LayoutScope& scope)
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
    ForceRule force(line.force);
    if (!marvek::MayReplaceWithoutAsking(reportPath)) {
        if (auto refusal = force.ConfirmReplace(reportPath)) {
            return Fail(refusal->Text);
        }
    }
    Silent silent;
    bool cancelled = false;
    const marvek::StateSearch::Snapshot snapshot = search.Snap();
    if (auto said = marvek::CandidateExport::Write(snapshot, reportPath, silent, nullptr, cancelled)) {
        if (said->IsError()) {
            return Fail(said->Text);
        }
        std::fprintf(stderr, "marvek-scan: warning: %s\n", said->Text.c_str());
    }
    std::fprintf(stderr, "marvek-scan: %zu %s written to %s\n", matches, matches == 1 ? "match" : "matches",
                 toOutput ? "standard output" : Quoted(reportPath).c_str());
    if (matches <= RankedRows::Most) {
        std::vector<marvek::CandidateRanking::Pair> pairs;
        PairsOf collect(type, pairs);
        std::vector<std::size_t> all(snapshot.States.size());
        for (std::size_t k = 0; k < all.size(); ++k) {
            all[k] = k;
        }
        marvek::CandidateValues::Read(snapshot, all, silent, nullptr, collect);
        RankedRows::Print(stderr, pairs, scope.FirstLayout(), scope.AlignPhases());
    }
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
    const marvek::ByteOrderChoice order(scope.FirstLayout(), line.askedOrder());
    marvek::ValueType type = line.valueType();
    type.BigEndian = order.BigEndian();
    if (auto refusal = CheckAmounts(line, type)) {
        return Fail(*refusal);
    }
    double tolerance = 0;
    if (!line.toleranceText.empty()) {
        std::string refusal;
        const auto read = ValueReader::Tolerance(line.toleranceText, refusal);
        if (!read) {
            return Fail(refusal);
        }
        tolerance = *read;
    }
    marvek::StateSearch search;
    marvek::SnapshotStore store;
    std::string readAs;
    if (auto failure = AddStates(line, search, store, readAs)) {
        return Fail(*failure);
    }
    search.SetSettings(SettingsOf(line, scope, type, tolerance));
    if (!line.within.empty()) {
        if (auto failure = search.StartFromReport(line.within)) {
            return Fail(failure->Text);
        }
    }
    if (auto failure = Narrow(line, search)) {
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
    return WriteReport(line, search, type, scope);
}
