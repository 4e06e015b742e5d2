// The threaded scan beside the one-thread scan: a scan over every type,
// its report and its ticks, with chunks the pipeline sizes by the matches
// it finds and with small fixed ones; and a file whose status change time
// alone moved during the run, told apart by a second scan.

#include "comparer.h"
#include "recording_sink.h"
#include "reference_scan.h"
#include "reference_settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using Bytes = std::vector<std::uint8_t>;

namespace {

// A lane a value type, each with the rule a one-type scan of `method` has.
std::vector<marvek::TypeLane> EveryType(marvek::SearchMethod method)
{
    std::vector<marvek::TypeLane> lanes;
    for (const marvek::ValueType& type : marvek::ValueType::Every()) {
        ReferenceScan r;
        r.setType(type);
        r.method = method;
        marvek::Comparer one;
        ApplyReferenceSettings(r, one);
        lanes.push_back({type, one.Settings().Rule, 1});
    }
    return lanes;
}

// Files in which a share `changed` of the bytes moves by one from each file
// to the next.
std::vector<Bytes> Moving(std::mt19937_64& rng, std::size_t size, int count, double changed)
{
    std::vector<Bytes> files(1, Bytes(size));
    for (auto& b : files[0]) {
        b = static_cast<std::uint8_t>(rng());
    }
    std::bernoulli_distribution moves(changed);
    for (int k = 1; k < count; ++k) {
        files.push_back(files.back());
        for (auto& b : files.back()) {
            if (moves(rng)) {
                b = static_cast<std::uint8_t>(b - 1);
            }
        }
    }
    return files;
}

struct ScanRun {
    std::string report;
    std::vector<RecordingSink::TickRecord> ticks;
};

ScanRun ScanEveryType(const TempDir& dir, const std::vector<Bytes>& files, int threads, std::int64_t chunkWindows)
{
    marvek::Comparer comparer;
    RecordingSink sink(&comparer);
    comparer.SetThreads(threads);
    comparer.SetPoolShape(chunkWindows, 1);
    comparer.SetInputCount(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        EXPECT_TRUE(comparer.ChooseInputFile(static_cast<int>(k), dir.write("in" + std::to_string(k), files[k])));
    }
    const std::string report = dir.file("typed.txt");
    std::remove(report.c_str());
    comparer.ChooseReportFile(report);
    ReferenceScan first;
    first.method = marvek::SearchMethod::Decreased;
    ApplyReferenceSettings(first, comparer);
    comparer.SetLanes(EveryType(marvek::SearchMethod::Decreased));
    const marvek::Message outcome = comparer.StartCompare(sink);
    EXPECT_FALSE(outcome.IsError()) << outcome.Text;
    return {TempDir::exists(report) ? TempDir::read(report) : std::string(), sink.ticks};
}

void ExpectSameTicks(const std::vector<RecordingSink::TickRecord>& got,
                     const std::vector<RecordingSink::TickRecord>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i));
        EXPECT_EQ(got[i].number, want[i].number);
        EXPECT_EQ(got[i].position, want[i].position);
        EXPECT_EQ(got[i].matchesBefore, want[i].matchesBefore);
    }
}

} // namespace

TEST(Pipeline, TypedReportAndTicksAsOneThread)
{
    // Lines of every type written by the workers, in offset then type
    // order, and each tick between the same two lines as on one thread:
    // with the chunks the pipeline sizes itself (large at first, then small
    // where the lines are many, so that seams fall anywhere), and with
    // small fixed ones; a scan of few windows ticks past the bar's 255.
    TempDir dir;
    std::mt19937_64 rng(41);
    struct Case {
        std::size_t size;
        int files;
        double changed;
        int threads;
        std::int64_t chunkWindows;  // 0: the pipeline's own
    };
    const Case cases[] = {
        {600000, 2, 0.3, 8, 0},    // many lines: the chunks shrink after the first
        {400000, 3, 0.002, 3, 0},  // few lines: large chunks
        {300001, 2, 0.5, 3, 4099},
        {450, 3, 0.5, 8, 7},       // 450 windows: ticks 256 and on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.threads) + " threads, chunks of " +
                     std::to_string(c.chunkWindows));
        const std::vector<Bytes> files = Moving(rng, c.size, c.files, c.changed);
        const ScanRun one = ScanEveryType(dir, files, 1, 0);
        const ScanRun threaded = ScanEveryType(dir, files, c.threads, c.chunkWindows);
        ASSERT_FALSE(one.report.empty());
        EXPECT_TRUE(one.report == threaded.report) << "reports of " << one.report.size() << " and "
                                                   << threaded.report.size() << " bytes differ";
        ExpectSameTicks(threaded.ticks, one.ticks);
        if (c.size < 2 * marvek::ProgressSink::BarTicks) {
            EXPECT_GT(one.ticks.back().number, marvek::ProgressSink::BarTicks);
        }
        if (HasFatalFailure()) {
            return;
        }
    }
}

namespace {

// Writes `byte` at `offset` of `path` and puts its modification time back:
// only the status change time moves.
void WriteWithTimeKept(const std::string& path, std::int64_t offset, std::uint8_t byte)
{
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &byte, 1, offset), 1);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

} // namespace

TEST(Pipeline, StatusChangeAloneScansAgain)
{
    // Nothing is hashed while the files are read: when a file's status
    // change time alone moved, a second scan must deliver the same matches,
    // values included, or the file counts as changed. On one thread and on
    // four, each meddling at the first tick, when the bytes at its offset
    // have been read.
    const std::size_t size = 3u << 20;
    struct Case {
        const char* name;
        std::function<void(const std::string& one, const std::string& two)> meddle;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"a new difference where the files were equal",
         [](const std::string&, const std::string& two) { WriteWithTimeKept(two, 5, 'x'); }, true},
        {"the value of a match moved, still a match",
         [](const std::string& one, const std::string&) { WriteWithTimeKept(one, 0, 8); }, true},
        {"a difference gone", [](const std::string&, const std::string& two) { WriteWithTimeKept(two, 0, 7); }, true},
        {"a byte written as it was", [](const std::string& one, const std::string&) { WriteWithTimeKept(one, 5, 7); },
         false},
        {"the mode changed", [](const std::string& one, const std::string&) { ASSERT_EQ(::chmod(one.c_str(), 0640), 0); },
         false},
    };
    TempDir dir;
    for (const int threads : {1, 4}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
            const std::string one = dir.write("one", Bytes(size, 7));
            Bytes other(size, 7);
            other[0] = 1;
            other[size - 1] = 2;
            const std::string two = dir.write("two", other);
            marvek::Comparer comparer;
            ASSERT_TRUE(comparer.ChooseInputFile(0, one));
            ASSERT_TRUE(comparer.ChooseInputFile(1, two));
            comparer.SetSearchMethod(marvek::SearchMethod::Difference);
            comparer.SetThreads(threads);
            comparer.SetPoolShape(4096, 1);
            comparer.ChooseReportFile(dir.file("r.txt"));
            RecordingSink meddling(&comparer);
            meddling.onTick = [&](std::int64_t k) {
                if (k == 1) {
                    c.meddle(one, two);
                }
            };
            const marvek::Message outcome = comparer.StartCompare(meddling);
            if (c.changed) {
                EXPECT_TRUE(outcome.IsError()) << outcome.Text;
                EXPECT_NE(outcome.Text.find("was changed by another program"), std::string::npos) << outcome.Text;
                EXPECT_FALSE(TempDir::exists(dir.file("r.txt")));
            } else {
                EXPECT_FALSE(outcome.IsError()) << outcome.Text;
                EXPECT_EQ(comparer.LastMatchCount(), 2);
            }
            std::remove(dir.file("r.txt").c_str());
        }
    }
}
