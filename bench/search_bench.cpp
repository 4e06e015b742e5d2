// marvek-search-bench: the search over several states under Google Benchmark.
//
// - Step/*: one step over two 64 MiB states (random, fixed seed, 1% of the
//   bytes changed), through StateSearch, through the engine as marvek-scan
//   drives it (Comparer: FileScan and MatchReport, in this process), and by
//   running marvek-scan itself. "First" starts from every offset
//   (--difference -w2, many matches); "FirstFew" too, with few matches
//   (--decreased-by 5 -w2); "Within" narrows the first step's candidates
//   (--within REPORT --decreased -w2, marvek-scan reading the report).
// - Step/*/EveryTypeAgainstOneType: the same step over all 29 types at
//   once (one search, a lane a type) and at one type (-w 4), each timed in
//   the loop; the counter "ratio" is the time of the 29 lanes over the one.
// - Screen/*: the text of a screen of the table, 40 rows by every column
//   through the model's data(), of ten million candidates over four states,
//   at random places, in offset order and sorted by a value.
// - Memory/*: resident memory per candidate of ten million candidates left
//   by a step, then shown by the model, then sorted by a value, and the
//   peak over the three.
// - TenSteps/*: a hunt of ten steps over the two 64 MiB states, 2-byte
//   values, ten relations (TenRelations below), the states read afresh each
//   time: through StateSearch (the search window's engine: both states added,
//   then ten steps), against ten marvek-scan runs, the first over every
//   offset and each later one --within the report of the one before. Both
//   must end with the same candidates; the counts go to standard error.
// - History/*: the resident memory a history of 100 steps over 64 MiB states
//   adds, each step keeping what it removed: 100 "unchanged" steps over two
//   states; 100 steps over eleven states, each made from the one before with
//   2% of its bytes changed, that remove offsets at each new pair; and the
//   time of 200,000 steps over no candidate.
//
// The files go to a fresh folder under $TMPDIR (or /tmp) and are removed at
// the end. Medians: --benchmark_repetitions=9 --benchmark_report_aggregates_only=true.

#include "search/candidate_order.h"
#include "candidate_table_model.h"
#include "comparer.h"
#include "null_progress.h"
#include "search/state_search.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Test = marvek::MatchRule::Test;

enum class Case { First, FirstFew, Within };

struct CaseInfo {
    const char* name;
    Test test;
    marvek::SearchMethod method;
    const char* option;
};

CaseInfo InfoOf(Case c)
{
    switch (c) {
    case Case::First: return {"First", Test::Differ, marvek::SearchMethod::Difference, "--difference"};
    case Case::FirstFew: return {"FirstFew", Test::DecreasedBy, marvek::SearchMethod::DecreasedBy, "--decreased-by 5"};
    case Case::Within: break;
    }
    return {"Within", Test::Decreased, marvek::SearchMethod::Decreased, "--decreased"};
}

constexpr std::int64_t StateBytes = std::int64_t{64} << 20;
constexpr std::int64_t TableCandidates = 10'000'000;

std::filesystem::path Folder;
std::string First, Second, Report1;
std::vector<std::string> TableStates;
std::unique_ptr<marvek::SnapshotStore> Store;

void WriteFile(const std::filesystem::path& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteFiles()
{
    std::mt19937_64 random(20240611);
    std::vector<char> one(static_cast<std::size_t>(StateBytes));
    for (std::size_t i = 0; i < one.size(); i += 8) {
        const std::uint64_t r = random();
        std::memcpy(one.data() + i, &r, 8);
    }
    std::vector<char> two = one;
    for (std::size_t i = 0; i < two.size(); ++i) {
        const std::uint64_t r = random();
        if (r % 100 == 0) {
            two[i] = static_cast<char>(two[i] ^ static_cast<char>(1 + (r >> 32) % 255));
        }
    }
    First = (Folder / "state1.sav").string();
    Second = (Folder / "state2.sav").string();
    WriteFile(First, one);
    WriteFile(Second, two);
    Report1 = (Folder / "first.txt").string();

    // Four states whose every byte differs from the one before: a first
    // step of "changed" over one byte leaves ten million candidates.
    std::vector<char> table(static_cast<std::size_t>(TableCandidates));
    for (auto& b : table) {
        b = static_cast<char>(random() & 0xFF);
    }
    for (int k = 0; k < 4; ++k) {
        TableStates.push_back((Folder / ("table" + std::to_string(k + 1) + ".sav")).string());
        WriteFile(TableStates.back(), table);
        for (auto& b : table) {
            b = static_cast<char>(b ^ 0x5A);
        }
    }
}

int RunScan(const std::string& arguments)
{
    const std::string command = std::string(MARVEK_SCAN_PATH) + " " + arguments + " </dev/null >/dev/null 2>&1";
    return std::system(command.c_str());
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

// The search with the two 64 MiB states, 2-byte values; with `within`, after
// a first step of "changed".
std::unique_ptr<marvek::StateSearch> TwoStates(bool within)
{
    auto search = std::make_unique<marvek::StateSearch>();
    marvek::SearchSettings settings;
    settings.Type.Width = 2;
    search->SetSettings(settings);
    search->AddFile(First, *Store);
    search->AddFile(Second, *Store);
    if (within) {
        NullProgress none;
        search->Narrow(search->Request(0, 1, Test::Differ), none);
    }
    return search;
}

void StepStateSearch(benchmark::State& state, Case c)
{
    const bool within = c == Case::Within;
    const auto search = TwoStates(within);
    const auto request = search->Request(0, 1, InfoOf(c).test, c == Case::FirstFew ? "5" : "0");
    const marvek::StateSearch::Snapshot snapshot = search->Snap();
    std::size_t left = 0;
    for (auto _ : state) {
        NullProgress none;
        const auto outcome = marvek::StateSearch::RunStep(snapshot, request, none);
        left = outcome.Left ? outcome.Left->Count() : 0;
        benchmark::DoNotOptimize(left);
    }
    state.counters["candidates"] = static_cast<double>(left);
}

// The two states searched over the types of `lanes` (none: one 4-byte
// type); with `within`, after a first step of "changed".
std::unique_ptr<marvek::StateSearch> TypedStates(bool within, const std::vector<marvek::ValueType>& lanes)
{
    auto search = std::make_unique<marvek::StateSearch>();
    marvek::SearchSettings settings;
    settings.Type.Width = 4;
    settings.Lanes = lanes;
    search->SetSettings(settings);
    search->AddFile(First, *Store);
    search->AddFile(Second, *Store);
    if (within) {
        NullProgress none;
        search->Narrow(search->Request(0, 1, Test::Differ), none);
    }
    return search;
}

void StepEveryType(benchmark::State& state, Case c)
{
    const bool within = c == Case::Within;
    const auto one = TypedStates(within, {});
    const auto every = TypedStates(within, marvek::ValueType::Every());
    const std::string operand = c == Case::FirstFew ? "5" : "0";
    const auto timed = [&](const marvek::StateSearch& search, std::size_t& left) {
        const auto request = search.Request(0, 1, InfoOf(c).test, operand);
        const marvek::StateSearch::Snapshot snapshot = search.Snap();
        NullProgress none;
        const auto start = std::chrono::steady_clock::now();
        const auto outcome = marvek::StateSearch::RunStep(snapshot, request, none);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (outcome.Failure) {
            state.SkipWithError(outcome.Failure->Text.c_str());
        }
        left = outcome.Left ? outcome.Left->Count() : 0;
        return took.count();
    };
    double oneMs = 0;
    double everyMs = 0;
    std::size_t oneLeft = 0;
    std::size_t everyLeft = 0;
    for (auto _ : state) {
        oneMs += timed(*one, oneLeft);
        everyMs += timed(*every, everyLeft);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["one_type_ms"] = oneMs / runs;
    state.counters["every_type_ms"] = everyMs / runs;
    state.counters["ratio"] = everyMs / oneMs;
    state.counters["one_type_left"] = static_cast<double>(oneLeft);
    state.counters["every_type_left"] = static_cast<double>(everyLeft);
}

void StepComparer(benchmark::State& state, Case c)
{
    const bool within = c == Case::Within;
    std::vector<std::int64_t> listed;
    if (within) {
        listed = TwoStates(true)->Candidates()->ToVector();
    }
    const std::string report = (Folder / "comparer.txt").string();
    for (auto _ : state) {
        marvek::Comparer comparer;
        comparer.SetCreateMissingInputs(false);
        comparer.SetByteSize(2);
        comparer.SetSearchMethod(InfoOf(c).method);
        comparer.SetStepAmount(marvek::MatchRule::Number::Whole(5));
        if (within) {
            comparer.SetCandidates(listed);
        }
        comparer.ChooseInputFile(0, First);
        comparer.ChooseInputFile(1, Second);
        comparer.ChooseReportFile(report);
        NullProgress none;
        const marvek::Message outcome = comparer.StartCompare(none);
        if (outcome.IsError()) {
            state.SkipWithError(outcome.Text.c_str());
        }
        state.counters["candidates"] = static_cast<double>(comparer.LastMatchCount());
    }
}

void StepMarvekScan(benchmark::State& state, Case c)
{
    const std::string report = (Folder / "scan.txt").string();
    const std::string within = c == Case::Within ? "--within " + Quote(Report1) + " " : std::string();
    const std::string arguments = "--width 2 " + within + InfoOf(c).option + " " + Quote(First) + " " + Quote(Second) +
                                  " " + Quote(report);
    for (auto _ : state) {
        if (RunScan(arguments) != 0) {
            state.SkipWithError("marvek-scan failed");
        }
    }
}

// The hunt of TenSteps: each relation between the two states, some from
// the second back to the first, as a player would try them.
struct Relation {
    Test test;
    const char* operand;
    const char* before;  // the low end of "between"
    const char* option;  // marvek-scan's, with its operand
    bool backwards;      // from the second state to the first
};
const Relation TenRelations[] = {
    {Test::Differ, "", "", "--difference", false},
    {Test::ChangedByAtLeast, "1", "", "--changed-by-at-least 1", false},
    {Test::Differ, "", "", "--difference", true},
    {Test::NotIncreased, "", "", "--not-increased", false},
    {Test::Decreased, "", "", "--decreased", false},
    {Test::Increased, "", "", "--increased", true},
    {Test::ChangedByAtLeast, "2", "", "--changed-by-at-least 2", false},
    {Test::Between, "60000", "0", "--between 0:60000", false},
    {Test::NotDecreased, "", "", "--not-decreased", true},
    {Test::Above, "100", "", "--above 100", false},
};

std::int64_t WindowCandidates = -1;
std::int64_t ScanCandidates = -1;

void TenStepsStateSearch(benchmark::State& state)
{
    for (auto _ : state) {
        marvek::StateSearch search;
        marvek::SearchSettings settings;
        settings.Type.Width = 2;
        search.SetSettings(settings);
        search.AddFile(First, *Store);
        search.AddFile(Second, *Store);
        NullProgress none;
        for (const Relation& r : TenRelations) {
            const std::size_t from = r.backwards ? 1 : 0;
            if (auto failure = search.Narrow(search.Request(from, 1 - from, r.test, r.operand, r.before), none);
                failure && failure->IsError()) {
                state.SkipWithError(failure->Text.c_str());
                break;
            }
        }
        WindowCandidates = search.Candidates() ? static_cast<std::int64_t>(search.Candidates()->Count()) : 0;
        state.counters["candidates"] = static_cast<double>(WindowCandidates);
    }
}

std::int64_t ReportRows(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::int64_t rows = -1;  // the header
    while (std::getline(in, line)) {
        ++rows;
    }
    return rows;
}

void TenStepsMarvekScan(benchmark::State& state)
{
    const std::string report = (Folder / "ten.txt").string();
    for (auto _ : state) {
        bool first = true;
        for (const Relation& r : TenRelations) {
            const std::string within = first ? std::string() : "--within " + Quote(report) + " ";
            const std::string files = r.backwards ? Quote(Second) + " " + Quote(First) : Quote(First) + " " + Quote(Second);
            // Exit status 1 is "no match": the chain goes on, as the window's would.
            const int status = RunScan("--width 2 " + within + r.option + " " + files + " " + Quote(report));
            if (status < 0 || (status >> 8) > 1) {
                state.SkipWithError("marvek-scan failed");
                break;
            }
            first = false;
        }
        ScanCandidates = ReportRows(report);
        state.counters["candidates"] = static_cast<double>(ScanCandidates);
    }
}

// Ten million candidates of the four table states, from a real step.
std::unique_ptr<marvek::StateSearch> TableSearch()
{
    auto search = std::make_unique<marvek::StateSearch>();
    for (const auto& path : TableStates) {
        search->AddFile(path, *Store);
    }
    NullProgress none;
    search->Narrow(search->Request(0, 1, Test::Differ), none);
    return search;
}

void Screen(benchmark::State& state, bool sorted)
{
    const auto search = TableSearch();
    CandidateTableModel model;
    model.reset(*search);
    if (sorted) {
        const auto request = *model.requestFor(model.firstStateColumn() + 2, Qt::AscendingOrder, std::nullopt);
        NullProgress none;
        model.applyOrder(request, marvek::CandidateOrder::Build(search->Snap(), request, none).Rows);
    }
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> top(0, model.rowCount() - 40);
    const int columns = model.columnCount();
    for (auto _ : state) {
        const int first = top(random);
        for (int row = first; row < first + 40; ++row) {
            for (int column = 0; column < columns; ++column) {
                benchmark::DoNotOptimize(model.data(model.index(row, column), Qt::DisplayRole));
            }
        }
    }
    state.counters["rows"] = model.rowCount();
    state.counters["columns"] = columns;
}

std::int64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The peak resident memory since the last ResetPeak, from VmHWM.
std::int64_t PeakBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    return -1;
}

// Lowers the peak to the memory resident now (Linux: clear_refs 5).
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void Memory(benchmark::State& state)
{
    for (auto _ : state) {
        ResetPeak();
        const std::int64_t base = ResidentBytes();
        const auto search = TableSearch();
        const auto count = static_cast<double>(search->Candidates()->Count());
        const std::int64_t afterStep = ResidentBytes();
        CandidateTableModel model;
        model.reset(*search);
        for (int row = 0; row < 40; ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                benchmark::DoNotOptimize(model.data(model.index(row, column), Qt::DisplayRole));
            }
        }
        const std::int64_t afterModel = ResidentBytes();
        const auto request = *model.requestFor(model.firstStateColumn() + 2, Qt::AscendingOrder, std::nullopt);
        NullProgress none;
        model.applyOrder(request, marvek::CandidateOrder::Build(search->Snap(), request, none).Rows);
        const std::int64_t afterSort = ResidentBytes();
        const std::int64_t peak = PeakBytes();
        state.counters["candidates"] = count;
        state.counters["bytes_per_candidate_step"] = static_cast<double>(afterStep - base) / count;
        state.counters["bytes_per_candidate_shown"] = static_cast<double>(afterModel - base) / count;
        state.counters["bytes_per_candidate_sorted"] = static_cast<double>(afterSort - base) / count;
        state.counters["peak_bytes_per_candidate"] = static_cast<double>(peak - base) / count;
    }
}

// The bytes the history's sets take.
double HistoryBytes(const marvek::StateSearch& search)
{
    double bytes = static_cast<double>(search.Candidates() ? search.Candidates()->MemoryBytes() : 0);
    for (const auto& step : search.Steps()) {
        bytes += static_cast<double>(sizeof step + (step.Removed ? step.Removed->MemoryBytes() : 0));
    }
    return bytes;
}

// 100 steps over 64 MiB states: the resident memory they add, measured
// after the states were read.
void History(benchmark::State& state, bool removing)
{
    for (auto _ : state) {
        marvek::StateSearch search;
        std::vector<std::string> paths = {First, Second};
        if (removing) {
            paths = {First};
            std::mt19937_64 random(11);
            std::ifstream in(First, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (int k = 1; k <= 10; ++k) {
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    if (random() % 50 == 0) {
                        bytes[i] = static_cast<char>(bytes[i] + 1);
                    }
                }
                paths.push_back((Folder / ("history" + std::to_string(k) + ".sav")).string());
                WriteFile(paths.back(), bytes);
            }
        }
        for (const auto& path : paths) {
            search.AddFile(path, *Store);
        }
        ResetPeak();
        const std::int64_t base = ResidentBytes();
        NullProgress none;
        for (int s = 0; s < 100; ++s) {
            const std::size_t pair = removing ? static_cast<std::size_t>(s % 10) : 0;
            search.Narrow(search.Request(pair, pair + 1, Test::Unchanged), none);
        }
        const std::int64_t after = ResidentBytes();
        state.counters["steps"] = static_cast<double>(search.Steps().size());
        state.counters["candidates"] = static_cast<double>(search.Candidates()->Count());
        state.counters["history_MiB"] = HistoryBytes(search) / (1 << 20);
        state.counters["resident_added_MiB"] = static_cast<double>(after - base) / (1 << 20);
        state.counters["peak_added_MiB"] = static_cast<double>(PeakBytes() - base) / (1 << 20);
        state.counters["process_resident_MiB"] = static_cast<double>(after) / (1 << 20);
    }
}

// Steps over no candidate: nothing to read.
void StepsOverNothing(benchmark::State& state)
{
    const auto search = TwoStates(false);
    NullProgress none;
    search->Narrow(search->Request(0, 1, Test::Differ), none);
    search->Narrow(search->Request(0, 1, Test::Unchanged), none);
    for (auto _ : state) {
        for (int k = 0; k < 200000; ++k) {
            search->Narrow(search->Request(0, 1, Test::Increased), none);
        }
    }
    state.counters["steps"] = static_cast<double>(search->Steps().size());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/marvek-search-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    Folder = pattern;
    // The states in memory, as far as the machine has it, like the window.
    Store = std::make_unique<marvek::SnapshotStore>(marvek::SnapshotStore().Budget(), (Folder / "cache").string());
    WriteFiles();
    // The report of the first step, for marvek-scan --within.
    RunScan("--width 2 --difference " + Quote(First) + " " + Quote(Second) + " " + Quote(Report1));

    // Memory first, while the process is small.
    benchmark::RegisterBenchmark("Memory/TenMillionCandidates", Memory)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("History/HundredUnchanged64MiB", History, false)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("History/HundredRemoving64MiB", History, true)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("History/StepsOverNothing200k", StepsOverNothing)->Iterations(1)->Unit(benchmark::kMillisecond);
    for (const Case c : {Case::First, Case::FirstFew, Case::Within}) {
        const std::string name = InfoOf(c).name;
        benchmark::RegisterBenchmark(("Step/" + name + "/StateSearch").c_str(), StepStateSearch, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Step/" + name + "/ComparerInProcess").c_str(), StepComparer, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Step/" + name + "/MarvekScanProcess").c_str(), StepMarvekScan, c)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Step/" + name + "/EveryTypeAgainstOneType").c_str(), StepEveryType, c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->UseRealTime();
    }
    benchmark::RegisterBenchmark("TenSteps/StateSearch", TenStepsStateSearch)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("TenSteps/MarvekScanChained", TenStepsMarvekScan)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("Screen/OffsetOrder", Screen, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Screen/SortedByValue", Screen, true)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (WindowCandidates >= 0 || ScanCandidates >= 0) {
        std::fprintf(stderr, "ten steps: %lld candidates through StateSearch, %lld through marvek-scan\n",
                     static_cast<long long>(WindowCandidates), static_cast<long long>(ScanCandidates));
    }

    Store.reset();
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
    return 0;
}
