// marvek-kernels-bench: the scan of Comparer::StartCompare per width and
// method on page-cached temporary files, with a progress sink that shows
// nothing. Throughput is the bytes of File 1 per second.
//
// Types/...: the value types side by side on 256 MiB pairs, equal and with
// sparse differences (about 10 bytes a MiB, as in two save states):
// 4-byte integers beside 8-byte integers and binary32 and binary64 floats,
// for a method that needs the files to differ, one that needs an increase
// and one that tests every window (above the type's largest value, which
// no window passes), so that the kernel and not the report is measured.
//
// The files go to a fresh folder under $TMPDIR (or /tmp) and are removed at
// the end. All Google Benchmark options apply, e.g. --benchmark_filter=w1.

#include "comparer.h"
#include "report/value_text.h"
#include "null_progress.h"

#include "scratch_folder.h"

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
#include <vector>

namespace {

constexpr std::int64_t PairBytes = std::int64_t{16} << 20;

std::filesystem::path Folder;

struct Pair {
    const char* name;
    std::uint64_t differingPerMillion;
};

constexpr Pair Pairs[] = {{"same16M", 0}, {"diff1pct16M", 10000}};

struct Method {
    const char* name;
    marvek::SearchMethod method;
    const char* value1;
    const char* value2;
};

// Exact with two equal values takes another path than with two different ones.
constexpr Method Methods[] = {
    {"Difference", marvek::SearchMethod::Difference, "", ""},
    {"Zero", marvek::SearchMethod::Zero, "0", ""},
    {"Exact", marvek::SearchMethod::Exact, "23", "26"},
    {"ExactEqual", marvek::SearchMethod::Exact, "23", "23"},
};

constexpr std::int64_t TypedPairBytes = std::int64_t{256} << 20;

constexpr Pair TypedPairs[] = {{"same256M", 0}, {"sparse256M", 10}};

struct Type {
    const char* name;
    marvek::ValueType type;
    const char* largest;  // the type's largest finite value
};

const Type Types[] = {
    {"w4", {4, false, false, marvek::ValueType::Kind::Integer}, "4294967295"},
    {"w8", {8, false, false, marvek::ValueType::Kind::Integer}, "18446744073709551615"},
    {"float32", {4, false, false, marvek::ValueType::Kind::Float}, "3.4028235e+38"},
    {"float64", {8, false, false, marvek::ValueType::Kind::Float}, "1.7976931348623157e+308"},
};

constexpr marvek::SearchMethod TypedMethods[] = {
    marvek::SearchMethod::Difference,
    marvek::SearchMethod::Increased,
    marvek::SearchMethod::Above,
};

std::filesystem::path PairFile(const Pair& pair, int slot)
{
    return Folder / (std::string(pair.name) + (slot == 0 ? ".1" : ".2"));
}

void WritePair(const Pair& pair, std::uint64_t seed, std::int64_t bytes = PairBytes)
{
    std::vector<char> one(static_cast<std::size_t>(bytes));
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i < one.size(); i += 8) {
        const std::uint64_t r = random();
        std::memcpy(one.data() + i, &r, 8);
    }
    std::vector<char> two = one;
    for (std::size_t i = 0; i < two.size() && pair.differingPerMillion > 0; ++i) {
        const std::uint64_t r = random();
        if (r % 1000000 < pair.differingPerMillion) {
            two[i] = static_cast<char>(two[i] ^ static_cast<char>(1 + (r >> 32) % 255));
        }
    }
    std::ofstream(PairFile(pair, 0), std::ios::binary).write(one.data(), static_cast<std::streamsize>(one.size()));
    std::ofstream(PairFile(pair, 1), std::ios::binary).write(two.data(), static_cast<std::streamsize>(two.size()));
}

// Compares the pair with the comparer's settings once an iteration; the
// progress sink of the last run, or null when it could not run.
std::unique_ptr<NullProgress> Compare(benchmark::State& state, marvek::Comparer& comparer, const Pair& pair)
{
    if (!comparer.ChooseInputFile(0, PairFile(pair, 0).string()) ||
        !comparer.ChooseInputFile(1, PairFile(pair, 1).string())) {
        state.SkipWithError("cannot open the input files");
        return nullptr;
    }
    comparer.ChooseReportFile((Folder / "report.txt").string());
    auto progress = std::make_unique<NullProgress>();
    for (auto _ : state) {
        const marvek::Message outcome = comparer.StartCompare(*progress);
        if (!comparer.LastScanFinished()) {
            state.SkipWithError(outcome.Text.c_str());
            break;
        }
        benchmark::DoNotOptimize(comparer.LastMatchCount());
    }
    return progress;
}

void Scan(benchmark::State& state, const Pair& pair, const Method& method, int width)
{
    marvek::Comparer comparer;
    comparer.SetCreateMissingInputs(false);
    comparer.SetByteSize(width);
    comparer.SetSearchMethod(method.method);
    if (method.method == marvek::SearchMethod::Zero) {
        comparer.ApplyZeroText(method.value1);
    } else if (method.method == marvek::SearchMethod::Exact) {
        comparer.ApplyExactText(0, method.value1);
        comparer.ApplyExactText(1, method.value2);
    }
    const auto progress = Compare(state, comparer, pair);
    if (!progress) {
        return;
    }
    state.SetBytesProcessed(state.iterations() * PairBytes);
    state.counters["matches"] = static_cast<double>(comparer.LastMatchCount());
    state.counters["ticks"] = static_cast<double>(progress->lastTick);
}

void ScanTyped(benchmark::State& state, const Pair& pair, const Type& type, marvek::SearchMethod method)
{
    marvek::Comparer comparer;
    comparer.SetCreateMissingInputs(false);
    comparer.SetValueType(type.type);
    comparer.SetSearchMethod(method);
    std::string why;
    const auto largest = marvek::ValueText::Read(type.type, type.largest, why);
    if (!largest) {
        state.SkipWithError(why.c_str());
        return;
    }
    comparer.SetBounds(*largest, *largest);
    if (!Compare(state, comparer, pair)) {
        return;
    }
    state.SetBytesProcessed(state.iterations() * TypedPairBytes);
    state.counters["matches"] = static_cast<double>(comparer.LastMatchCount());
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    const auto folder = MakeScratchFolder("marvek-kernels-bench");
    if (!folder) {
        return 2;
    }
    Folder = *folder;

    std::uint64_t seed = 20240611;
    for (const Pair& pair : Pairs) {
        WritePair(pair, seed++);
    }
    // The 256 MiB pairs only when a benchmark of theirs is to run.
    const std::string filter = benchmark::GetBenchmarkFilter();
    if (filter.empty() || filter == "." || filter == "all" || filter.find("Types") != std::string::npos) {
        for (const Pair& pair : TypedPairs) {
            WritePair(pair, seed++, TypedPairBytes);
        }
    }
    for (const Pair& pair : Pairs) {
        for (const Method& method : Methods) {
            for (int width = 1; width <= 4; ++width) {
                const std::string name =
                    std::string("Scan/") + method.name + "/w" + std::to_string(width) + "/" + pair.name;
                benchmark::RegisterBenchmark(name.c_str(), [&pair, &method, width](benchmark::State& state) {
                    Scan(state, pair, method, width);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    for (const Pair& pair : TypedPairs) {
        for (const marvek::SearchMethod method : TypedMethods) {
            for (const Type& type : Types) {
                const std::string name = std::string("Types/") + std::string(marvek::NamesOf(method).Option).substr(2) +
                                         "/" + type.name + "/" + pair.name;
                benchmark::RegisterBenchmark(name.c_str(), [&pair, &type, method](benchmark::State& state) {
                    ScanTyped(state, pair, type, method);
                })->Unit(benchmark::kMillisecond);
            }
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
    return 0;
}
