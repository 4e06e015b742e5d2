// marvek-search-bench: the search over several states under Google Benchmark.
//
// - Step/*: one step over two 64 MiB states (random, fixed seed, 1% of the
//   bytes changed), through StateSearch, through the engine as marvek-scan
//   drives it (Comparer: FileScan and MatchReport, in this process), and by
//   running marvek-scan itself. "First" starts from every offset
//   (--difference -w2, many matches); "FirstFew" too, with few matches
//   (--decreased-by 5 -w2); "Within" narrows the first step's candidates
//   (--within REPORT --decreased -w2, marvek-scan reading the report).
// - Screen/*: the text of a screen of the table, 40 rows by every column
//   through the model's data(), of ten million candidates over four states,
//   at random places, in offset order and sorted by a value.
// - Memory/*: resident memory per candidate of ten million candidates left
//   by a step, then shown by the model, then sorted by a value, and the
//   peak over the three.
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
    marvek::ValueType type;
    type.Width = 2;
    search->SetValueType(type);
    search->AddState(First);
    search->AddState(Second);
    if (within) {
        NullProgress none;
        search->Narrow(*search->NextStep(Test::Differ, 0, false), none);
    }
    return search;
}

void StepStateSearch(benchmark::State& state, Case c)
{
    const bool within = c == Case::Within;
    const auto search = TwoStates(within);
    const auto request = *search->NextStep(InfoOf(c).test, c == Case::FirstFew ? 5 : 0, false);
    const marvek::StateSearch::Snapshot snapshot = search->Snap();
    std::size_t left = 0;
    for (auto _ : state) {
        NullProgress none;
        const auto outcome = marvek::StateSearch::RunStep(snapshot, request, none);
        left = outcome.Candidates ? outcome.Candidates->size() : 0;
        benchmark::DoNotOptimize(left);
    }
    state.counters["candidates"] = static_cast<double>(left);
}

void StepComparer(benchmark::State& state, Case c)
{
    const bool within = c == Case::Within;
    std::vector<std::int64_t> listed;
    if (within) {
        listed = *TwoStates(true)->Candidates();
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

// Ten million candidates of the four table states, from a real step.
std::unique_ptr<marvek::StateSearch> TableSearch()
{
    auto search = std::make_unique<marvek::StateSearch>();
    for (const auto& path : TableStates) {
        search->AddState(path);
    }
    NullProgress none;
    const auto request = marvek::StateSearch::StepRequest{search->State(1).Id(), search->State(0).Id(), Test::Differ, 0};
    search->Narrow(request, none);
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
        const auto count = static_cast<double>(search->Candidates()->size());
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
    WriteFiles();
    // The report of the first step, for marvek-scan --within.
    RunScan("--width 2 --difference " + Quote(First) + " " + Quote(Second) + " " + Quote(Report1));

    // Memory first, while the process is small.
    benchmark::RegisterBenchmark("Memory/TenMillionCandidates", Memory)->Iterations(1)->Unit(benchmark::kMillisecond);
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
    }
    benchmark::RegisterBenchmark("Screen/OffsetOrder", Screen, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Screen/SortedByValue", Screen, true)->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
    return 0;
}
