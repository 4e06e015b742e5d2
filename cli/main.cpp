// marvek-scan: the comparison engine from the command line.

#include "cheat_task.h"
#include "command_line.h"
#include "comparer.h"
#include "force_rule.h"
#include "io/output_file.h"
#include "layout_scope.h"
#include "patch_task.h"
#include "scan/step_table.h"
#include "ranked_rows.h"
#include "report/listed_offsets.h"
#include "report/report_pairs.h"
#include "steps_task.h"
#include "terminal_progress.h"
#include "value_reader.h"
#include "where_task.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The values of the method, read strictly for the value type; the
// refusal, if any.
std::optional<std::string> ReadValues(const CommandLine& line, std::size_t inputs, marvek::Comparer& comparer);

std::optional<int> ApplyValues(const CommandLine& line, std::size_t inputs, marvek::Comparer& comparer)
{
    if (auto refusal = ReadValues(line, inputs, comparer)) {
        return Fail(*refusal);
    }
    return std::nullopt;
}

// A scan over several types: one lane a type whose values the method's
// numbers fit, each with its rule read in that type; the comparer's type
// the narrowest of them. The exit status when no type fits.
std::optional<int> ApplyLanes(const CommandLine& line, std::size_t inputs, marvek::Comparer& comparer)
{
    std::vector<marvek::TypeLane> lanes;
    std::optional<std::string> firstRefusal;
    for (const marvek::ValueType& type : line.types) {
        comparer.SetValueType(type);
        if (auto refusal = ReadValues(line, inputs, comparer)) {
            firstRefusal = firstRefusal ? firstRefusal : refusal;
            continue;
        }
        lanes.push_back({type, comparer.Settings().Rule, line.alignOf(type)});
    }
    if (lanes.empty()) {
        return Fail("no type searched holds the values of " + std::string(marvek::NamesOf(*line.method).Option) +
                    ": " + *firstRefusal);
    }
    marvek::ValueType narrowest = lanes.front().Type;
    for (const marvek::TypeLane& lane : lanes) {
        narrowest = lane.Type.Width < narrowest.Width ? lane.Type : narrowest;
    }
    comparer.SetValueType(narrowest);
    comparer.SetLanes(std::move(lanes));
    return std::nullopt;
}

// The pairs of a typed earlier report as pairs of the comparer's lanes:
// those of a type searched.
std::vector<marvek::TypedOffset> LanePairs(const std::vector<marvek::TypedOffset>& listed,
                                           const std::vector<marvek::TypeLane>& lanes)
{
    const std::vector<marvek::ValueType>& every = marvek::ValueType::Every();
    std::vector<std::size_t> laneOf(every.size(), lanes.size());
    for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
        laneOf[static_cast<std::size_t>(std::find(every.begin(), every.end(), lanes[lane].Type) - every.begin())] =
            lane;
    }
    std::vector<marvek::TypedOffset> pairs;
    for (const marvek::TypedOffset& pair : listed) {
        if (laneOf[pair.Lane] < lanes.size()) {
            pairs.push_back({pair.Offset, laneOf[pair.Lane]});
        }
    }
    return pairs;
}

std::optional<std::string> ReadValues(const CommandLine& line, std::size_t inputs, marvek::Comparer& comparer)
{
    using Method = marvek::SearchMethod;
    const ValueReader reader(comparer.Values(),
                             line.types.empty() ? ValueReader::WaysOut::Told : ValueReader::WaysOut::Left);
    const std::string option(marvek::NamesOf(*line.method).Option);
    std::string refusal;
    if (!line.toleranceText.empty()) {
        const auto tolerance = ValueReader::Tolerance(line.toleranceText, refusal);
        if (!tolerance) {
            return refusal;
        }
        comparer.SetTolerance(*tolerance);
    }
    comparer.SetCompareWithFirst(line.compareWithFirst);
    switch (*line.method) {
    case Method::Zero: {
        const auto zero = reader.Values(option, {line.zeroText}, refusal);
        if (!zero) {
            return refusal;
        }
        comparer.SetZeroBits(zero->front());
        break;
    }
    case Method::Exact: {
        const auto exact = reader.Values(option, {line.exact[0], line.exact[1]}, refusal);
        if (!exact) {
            return refusal;
        }
        for (int slot = 0; slot < 2; ++slot) {
            comparer.SetExactBits(slot, (*exact)[static_cast<std::size_t>(slot)]);
        }
        break;
    }
    case Method::Below:
    case Method::Above: {
        const auto bound = reader.Values(option, {line.boundText}, refusal);
        if (!bound) {
            return refusal;
        }
        comparer.SetBounds(bound->front(), bound->front());
        break;
    }
    case Method::Between: {
        const auto bounds = reader.Bounds(option, line.boundText, refusal);
        if (!bounds) {
            return refusal;
        }
        comparer.SetBounds(bounds->first, bounds->second);
        break;
    }
    case Method::Values: {
        auto wanted = reader.List(line.valuesText, inputs, refusal);
        if (!wanted) {
            return refusal;
        }
        comparer.SetWantedValues(std::move(*wanted));
        break;
    }
    default: {
        const marvek::StepRow& step = marvek::StepOf(*line.method);
        if (step.Takes != marvek::StepOperand::Amount) {
            break;
        }
        const auto amount = reader.Amount(option, line.amountText, step.LowestAmount, refusal);
        if (!amount) {
            return refusal;
        }
        comparer.SetStepAmount(*amount);
        break;
    }
    }
    return std::nullopt;
}

// What the scan could not compare: a --range that reaches past the end of
// File 1 (or of the span that states of one layout share), and the bytes of
// longer files past its end.
std::vector<std::string> CoverageWarnings(const CommandLine& line, const marvek::Comparer& comparer,
                                          const LayoutScope& scope)
{
    std::vector<std::string> warnings;
    // The shared span takes the place of File 1's length when there is one, and the range is then
    // measured against that span.
    const std::int64_t length = scope.SpanShared() ? scope.SharedLength() : comparer.ComparedLength(0);
    if (length < 0) {
        return warnings;
    }
    // The number of offsets at which a whole value fits: 10 bytes and a value of 4 bytes give 10 -
    // 3 = 7, the offsets 0 to 6. A file shorter than one value would give a negative number, so it
    // is held at 0.
    const std::int64_t windows = std::max<std::int64_t>(length - (comparer.ByteSize() - 1), 0);
    const std::string bytes = std::to_string(length) + (length == 1 ? " byte" : " bytes");
    const std::string file1 = scope.SpanShared() ? "the " + bytes + " that the states share" : "File 1 (" + bytes + ")";
    // The end of the range is exclusive. With 7 windows a range from 2 to 7 gives no warning, one
    // from 2 to 9 is said to miss the offsets from 7 on, and one that starts at 7 or later
    // compares nothing.
    if (line.range && line.range->first >= windows) {
        warnings.push_back("--range " + line.rangeText + " lies past the end of " + file1 + "; no offset was compared");
    } else if (line.range && line.range->second > windows) {
        warnings.push_back("--range " + line.rangeText + " reaches past the end of " + file1 + "; offsets from " +
                           std::to_string(windows) + " on were not compared");
    }
    // States of one layout are compared over its span: the note says what
    // was left out.
    for (std::size_t slot = 1; slot < comparer.InputCount() && !scope.SpanShared(); ++slot) {
        const int file = static_cast<int>(slot);
        // With 10 bytes in File 1 and 12 in this file the last 2 are reported. A shorter file
        // gives a negative difference and no warning here.
        const std::int64_t longer = comparer.ComparedLength(file) - length;
        if (longer > 0) {
            warnings.push_back("File " + std::to_string(slot + 1) + " " + Quoted(comparer.FilePaths(file)) +
                               " is longer than File 1: its last " + std::to_string(longer) +
                               (longer == 1 ? " byte, past the end of File 1, was not compared"
                                            : " bytes, past the end of File 1, were not compared"));
        }
    }
    return warnings;
}

// The comparer set as the command line says, over `inputs` files.
void Configure(const CommandLine& line, std::size_t inputs, marvek::Comparer& comparer)
{
    comparer.SetCreateMissingInputs(false);
    comparer.SetInputCount(inputs);
    comparer.SetValueType(line.valueType());
    comparer.SetSearchMethod(*line.method);
    comparer.SetZeroFile(line.zeroFile);
    comparer.SetAlign(line.align);
    comparer.SetThreads(line.threads);
    comparer.SetDecoding(!line.raw);
    comparer.SetDecodeLimit(line.decodedLimit);
    comparer.SetMember(line.member);
    comparer.SetDecodeHints("--raw compares the files as they are", "choose one with --member NAME",
                            "--decoded-limit SIZE raises the limit");
    if (line.range) {
        comparer.SetRange(line.range->first, line.range->second);
    }
}

// The values, the earlier report, the layout's scope, the byte order
// (`order`) and the input files given to the comparer; the exit status if
// one of them is refused.
std::optional<int> OpenInputs(const CommandLine& line, std::size_t inputs, LayoutScope& scope,
                              std::optional<marvek::ByteOrderChoice>& order, marvek::Comparer& comparer)
{
    const bool typed = !line.types.empty();
    if (auto status = typed ? ApplyLanes(line, inputs, comparer) : ApplyValues(line, inputs, comparer)) {
        return *status;
    }
    // The earlier report is read completely before the new one replaces it,
    // so that it may be the same file.
    std::optional<std::vector<std::int64_t>> listed;
    std::optional<std::vector<marvek::TypedOffset>> pairs;
    if (!line.within.empty()) {
        marvek::ListedOffsets earlier;
        if (auto failure = earlier.Read(line.within)) {
            return Fail(failure->Text);
        }
        if (earlier.Typed() && !typed) {
            return Fail("The earlier report " + Quoted(line.within) +
                        " lists offsets with their types: search within it with --any-type or --types");
        }
        if (!earlier.Typed() && typed) {
            return Fail("The earlier report " + Quoted(line.within) +
                        " lists offsets of one type: --any-type and --types search within a report that lists "
                        "types");
        }
        if (typed) {
            pairs = LanePairs(earlier.Pairs(), comparer.TypeLanes());
        } else {
            listed = earlier.TakeOffsets();
        }
    }
    if (auto refusal = scope.Prepare(line)) {
        return Fail(*refusal);
    }
    if (typed) {
        // Both byte orders are among the types: the layout's changes nothing.
        scope.ApplyTyped(line, std::move(pairs), comparer);
        order.emplace(nullptr, line.askedOrder());
    } else {
        scope.Apply(line, std::move(listed), comparer);
        // Values are read in the byte order of File 1's console unless the
        // options say one.
        order.emplace(scope.FirstLayout(), line.askedOrder());
        marvek::ValueType type = line.valueType();
        type.BigEndian = order->BigEndian();
        comparer.SetValueType(type);
    }

    for (std::size_t slot = 0; slot < inputs; ++slot) {
        const std::string& name = line.files[slot];
        if (!scope.HandOver(line, slot, comparer) && !comparer.ChooseInputFile(static_cast<int>(slot), name)) {
            return Fail("cannot open File " + std::to_string(slot + 1) + " \"" + name + "\": " +
                        comparer.InputError(static_cast<int>(slot)));
        }
    }
    return std::nullopt;
}

// The warnings of the scan's `outcome`, one line each.
std::vector<std::string> WarningLines(const marvek::Message& outcome, const LayoutScope& scope)
{
    std::vector<std::string> warnings;
    if (outcome.Type != marvek::Message::Kind::Warning) {
        return warnings;
    }
    for (const marvek::Message::Line& said : outcome.Said()) {
        // Within the span that states of one layout share no byte is
        // missing: the note below says what was left out.
        if (scope.SpanShared() && said.Subject == marvek::Message::About::MissingBytesReadAsZero) {
            continue;
        }
        // One line per warning.
        std::size_t start = 0;
        while (start <= said.Text.size()) {
            const std::size_t end = said.Text.find('\n', start);
            warnings.push_back(said.Text.substr(start, end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
    }
    return warnings;
}

// Says on standard error what the scan that ended with `outcome` found and
// warned of; the exit status.
int SayOutcome(const CommandLine& line, const marvek::Comparer& comparer, const LayoutScope& scope,
               const marvek::ByteOrderChoice& order, const marvek::Message& outcome)
{
    std::vector<std::string> warnings = WarningLines(outcome, scope);
    for (std::string& warning : CoverageWarnings(line, comparer, scope)) {
        warnings.push_back(std::move(warning));
    }
    for (const std::string& warning : warnings) {
        std::fprintf(stderr, "marvek-scan: warning: %s\n", warning.c_str());
    }
    if (!scope.Note().empty()) {
        std::fprintf(stderr, "marvek-scan: note: %s\n", scope.Note().c_str());
    }
    if (order.ByLayout()) {
        std::fprintf(stderr, "marvek-scan: note: File 1 %s %s (--little-endian reads them low byte first)\n",
                     Quoted(line.files[0]).c_str(), order.Note("read").c_str());
    }
    // What the files were read as, when anything was decoded.
    if (const std::string readAs = comparer.ReadAsLine(); !readAs.empty()) {
        std::fprintf(stderr, "marvek-scan: %s\n", readAs.c_str());
    }
    const std::string& reportPath = line.files.back();
    const bool toOutput = reportPath == marvek::OutputFile::StandardOutput;
    const std::int64_t matches = comparer.LastMatchCount();
    if (matches == 0) {
        std::fprintf(stderr, "marvek-scan: No match: %s\n",
                     toOutput ? "nothing was written to standard output"
                              : (Quoted(reportPath) + " was left as it was").c_str());
        return ExitNoMatch;
    }
    std::fprintf(stderr, "marvek-scan: %lld %s written to %s\n", static_cast<long long>(matches),
                 matches == 1 ? "match" : "matches", toOutput ? "standard output" : Quoted(reportPath).c_str());
    return ExitMatches;
}

// A typed report written to standard output cannot be read back: the same
// scan again, into a report in a folder of its own that is removed after it
// is read; its pairs in `pairs`. The failure to say, if any.
std::optional<std::string> RescanForRanking(const CommandLine& line, marvek::Comparer& comparer,
                                            std::vector<marvek::CandidateRanking::Pair>& pairs)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/marvek-ranked-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        return std::string("no folder for a copy of the report: ") + std::strerror(errno);
    }
    const std::string path = folder + "/report.txt";
    const std::int64_t matches = comparer.LastMatchCount();
    for (std::size_t slot = 0; slot + 1 < line.files.size(); ++slot) {
        comparer.ChooseInputFile(static_cast<int>(slot), line.files[slot]);
    }
    comparer.ChooseReportFile(path);
    struct Silent : marvek::ProgressSink {
        void BeginProgress() override {}
        void Tick(std::int64_t) override {}
    } silent;
    const marvek::Message outcome = comparer.StartCompare(silent);
    std::optional<std::string> failure;
    if (outcome.IsError()) {
        failure = outcome.Text;
    } else if (comparer.LastMatchCount() != matches) {
        failure = "the files changed since they were compared";
    } else if (auto unread = marvek::ReportPairs::Read(path, {}, pairs)) {
        failure = unread->Text;
    }
    std::remove(path.c_str());
    ::rmdir(folder.c_str());
    return failure;
}

// After a scan over several types, the report read back and ranked on
// standard error when few offsets are left.
void RankTypedReport(const CommandLine& line, marvek::Comparer& comparer, const LayoutScope& scope)
{
    const std::string& path = line.files.back();
    const auto most = static_cast<std::int64_t>(RankedRows::Most * line.types.size());
    if (comparer.LastMatchCount() > most) {
        return;
    }
    std::vector<marvek::CandidateRanking::Pair> pairs;
    std::optional<std::string> failure;
    if (path == marvek::OutputFile::StandardOutput) {
        failure = RescanForRanking(line, comparer, pairs);
    } else if (auto unread = marvek::ReportPairs::Read(path, {}, pairs)) {
        failure = unread->Text;
    }
    if (failure) {
        std::fprintf(stderr, "marvek-scan: warning: the report could not be ranked: %s\n", failure->c_str());
        return;
    }
    RankedRows::Print(stderr, pairs, scope.FirstLayout(), scope.AlignPhases());
}

} // namespace

int main(int argc, char** argv)
{
    marvek::TakeClosedStandardStreams();
    CommandLine line;
    if (auto status = line.parse(argc, argv)) {
        return *status;
    }
    switch (line.task) {
    case CommandLine::Task::Where: return WhereTask::Run(line);
    case CommandLine::Task::Patch: return PatchTask::Run(line);
    case CommandLine::Task::Cheat: return CheatTask::Run(line);
    case CommandLine::Task::Scan: break;
    }
    if (!line.steps.empty()) {
        return StepsTask::Run(line);
    }
    const std::size_t inputs = line.files.size() - 1;
    marvek::Comparer comparer;
    Configure(line, inputs, comparer);
    LayoutScope scope;
    std::optional<marvek::ByteOrderChoice> order;
    if (auto status = OpenInputs(line, inputs, scope, order, comparer)) {
        return *status;
    }
    comparer.ChooseReportFile(line.files.back());
    ForceRule force(line.force);
    comparer.SetReplaceQuestion(&force);

    TerminalProgress terminal(stderr);
    struct SilentProgress : marvek::ProgressSink {
        void BeginProgress() override {}
        void Tick(std::int64_t) override {}
    } silent;
    const bool showProgress = ::isatty(STDERR_FILENO) == 1;
    const marvek::Message outcome =
        comparer.StartCompare(showProgress ? static_cast<marvek::ProgressSink&>(terminal) : silent);
    terminal.finish();

    if (outcome.IsError()) {
        return Fail(outcome.Text);
    }
    const int status = SayOutcome(line, comparer, scope, *order, outcome);
    if (status == ExitMatches && !line.types.empty()) {
        RankTypedReport(line, comparer, scope);
    }
    return status;
}
