// The buffered scan against the naive reference: random contents, every
// width and method, sizes around the tick and chunk boundaries.

#include "comparer.h"
#include "recording_sink.h"
#include "reference_scan.h"
#include "reference_settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <thread>

using Bytes = std::vector<std::uint8_t>;

namespace {

// The method of number n, 1 Zero to 9 Values, for the loops and draws below.
marvek::SearchMethod MethodNumber(int n) { return static_cast<marvek::SearchMethod>(n); }

struct Scenario {
    Bytes one, two;
    int width = 1;
    marvek::SearchMethod method = marvek::SearchMethod::Difference;
    int zeroFile = 1;
    std::int64_t zeroValue = 0;
    double exact[2] = {0, 0};
};

// The report (or none) and the ticks among the matches, as the reference
// has them.
void ExpectSameAsReference(const std::string& report, const RecordingSink& sink, const ReferenceScan& reference)
{
    ASSERT_EQ(TempDir::exists(report), !reference.report.empty());
    if (!reference.report.empty()) {
        ASSERT_EQ(TempDir::read(report), reference.report);
    }
    ASSERT_EQ(sink.ticks.size(), reference.ticks.size());
    for (std::size_t i = 0; i < sink.ticks.size(); ++i) {
        ASSERT_EQ(sink.ticks[i].number, reference.ticks[i].number);
        ASSERT_EQ(sink.ticks[i].matchesBefore, reference.ticks[i].matchesBefore) << "tick " << i + 1;
    }
}

// Runs the engine and the reference on one scenario and compares the report
// text, the tick numbers and where each tick fell among the matches.
void Check(const TempDir& dir, const Scenario& s, const std::string& label)
{
    SCOPED_TRACE(label);
    marvek::Comparer comparer;
    RecordingSink sink(&comparer);
    ASSERT_TRUE(comparer.ChooseInputFile(0, dir.write("one", s.one)));
    ASSERT_TRUE(comparer.ChooseInputFile(1, dir.write("two", s.two)));
    const std::string report = dir.file("report.txt");
    std::remove(report.c_str());
    comparer.ChooseReportFile(report);
    comparer.SetByteSize(s.width);
    comparer.SetSearchMethod(s.method);
    comparer.SetZeroFile(s.zeroFile);
    comparer.CommitZeroText("1");
    comparer.SetZeroValue(s.zeroValue);
    comparer.SetExactValue(0, s.exact[0]);
    comparer.SetExactValue(1, s.exact[1]);
    const bool short2 = s.two.size() < s.one.size() && s.one.size() >= static_cast<std::size_t>(s.width);
    ASSERT_EQ(comparer.StartCompare(sink).Title(), short2 ? "Warning" : "Confirmation");
    ASSERT_TRUE(comparer.LastScanFinished());

    ReferenceScan reference;
    reference.byteSize = s.width;
    reference.method = s.method;
    reference.zeroFile = s.zeroFile;
    reference.zeroValue = s.zeroValue;
    reference.exact[0] = s.exact[0];
    reference.exact[1] = s.exact[1];
    reference.run(s.one, s.two);

    ExpectSameAsReference(report, sink, reference);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
}

// Contents drawn from a few byte values, so that equal runs, zero values and
// exact values all occur; `changeRate` is the share of differing bytes.
Scenario Random(std::mt19937_64& rng, std::size_t size1, std::size_t size2, double changeRate)
{
    Scenario s;
    std::uniform_int_distribution<int> pick(0, 3);
    const std::uint8_t palette[] = {0, 1, 0xFF, 23};
    s.one.resize(size1);
    for (auto& b : s.one) {
        b = palette[pick(rng)];
    }
    std::bernoulli_distribution change(changeRate);
    s.two.resize(size2);
    for (std::size_t i = 0; i < size2; ++i) {
        s.two[i] = i < size1 && !change(rng) ? s.one[i] : palette[pick(rng)];
    }
    s.width = std::uniform_int_distribution<int>(1, 4)(rng);
    s.method = MethodNumber(std::uniform_int_distribution<int>(1, 3)(rng));
    s.zeroFile = std::uniform_int_distribution<int>(1, 2)(rng);
    const std::int64_t candidates[] = {0, 1, 255, 23, 0x17FF, 256, -1, 0xFFFF, 0x01000000 - 1, 4294967295};
    std::uniform_int_distribution<std::size_t> value(0, std::size(candidates) - 1);
    s.zeroValue = candidates[value(rng)];
    s.exact[0] = static_cast<double>(candidates[value(rng)]);
    s.exact[1] = std::bernoulli_distribution(0.3)(rng) ? s.exact[0] : static_cast<double>(candidates[value(rng)]);
    if (std::bernoulli_distribution(0.05)(rng)) {
        s.exact[0] += 0.5;
    }
    return s;
}

} // namespace

TEST(Differential, SmallRandomFiles)
{
    TempDir dir;
    std::mt19937_64 rng(20261222);
    for (int round = 0; round < 1500; ++round) {
        const std::size_t size1 = std::uniform_int_distribution<std::size_t>(0, 1100)(rng);
        const std::size_t size2 = std::bernoulli_distribution(0.2)(rng)
                                      ? std::uniform_int_distribution<std::size_t>(0, 1100)(rng)
                                      : size1;
        const double rate = std::uniform_real_distribution<double>(0.0, 0.6)(rng);
        Check(dir, Random(rng, size1, size2, rate), "round " + std::to_string(round));
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(Differential, AroundChunkBoundaries)
{
    TempDir dir;
    std::mt19937_64 rng(7);
    const std::size_t chunk = std::size_t{1} << 20;
    for (std::size_t size : {chunk - 1, chunk + 1, chunk + 3, 2 * chunk + 2}) {
        for (int method = 1; method <= 3; ++method) {
            for (int width = 1; width <= 4; ++width) {
                Scenario s = Random(rng, size, size, 0.0);
                // Differences right at the chunk seams, where windows span
                // two chunks, and a few elsewhere.
                for (std::size_t at : {chunk - 3, chunk - 2, chunk - 1, chunk, chunk + 1, std::size_t{0}, size - 1}) {
                    if (at < size) {
                        s.two[at] = static_cast<std::uint8_t>(s.one[at] ^ 0x5A);
                    }
                }
                s.method = MethodNumber(method);
                s.width = width;
                s.zeroValue = 0;
                s.exact[0] = 0;
                s.exact[1] = method == 2 && width % 2 ? 0 : 0x5A;
                Check(dir, s, "size " + std::to_string(size) + " method " + std::to_string(method) + " width " +
                                  std::to_string(width));
                if (HasFatalFailure()) {
                    return;
                }
            }
        }
    }
}

namespace {

// Two to five files, any method, value type and offset selection, against
// the reference on the same settings.
struct ManyScenario {
    std::vector<Bytes> files;
    ReferenceScan settings;
};

// The threads of a scan and the windows of its chunks; no threads for the
// one-thread path.
struct Pool {
    int threads = 1;
    std::int64_t chunkWindows = 0;
};

void CheckMany(const TempDir& dir, const ManyScenario& s, const std::string& label, Pool pool = {})
{
    SCOPED_TRACE(label);
    const ReferenceScan& r = s.settings;
    marvek::Comparer comparer;
    RecordingSink sink(&comparer);
    comparer.SetThreads(pool.threads);
    comparer.SetPoolShape(pool.chunkWindows, 1);
    // The ticks reach the caller's thread, whichever thread found the matches.
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    sink.onTick = [&](std::int64_t) { elsewhere = elsewhere || std::this_thread::get_id() != caller; };
    comparer.SetInputCount(s.files.size());
    for (std::size_t k = 0; k < s.files.size(); ++k) {
        ASSERT_TRUE(comparer.ChooseInputFile(static_cast<int>(k), dir.write("in" + std::to_string(k), s.files[k])));
    }
    const std::string report = dir.file("report.txt");
    std::remove(report.c_str());
    comparer.ChooseReportFile(report);
    ApplyReferenceSettings(r, comparer);
    const marvek::Message outcome = comparer.StartCompare(sink);
    ASSERT_FALSE(outcome.IsError()) << outcome.Text;

    EXPECT_FALSE(elsewhere);

    ReferenceScan reference = r;
    reference.run(s.files);
    ASSERT_EQ(comparer.LastMatchCount(), reference.matches);
    ExpectSameAsReference(report, sink, reference);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    // Listed offsets past File 1's last window are counted in the warning.
    const std::int64_t windows = static_cast<std::int64_t>(s.files[0].size()) - (r.byteSize - 1);
    std::int64_t past = 0;
    if (r.candidates) {
        past = std::count_if(r.candidates->begin(), r.candidates->end(), [&](std::int64_t o) { return o >= windows; });
    }
    EXPECT_EQ(comparer.LastSkippedCandidates(), past);
}

// Files that change by small steps, so that every test finds matches: each
// file is the one before it with some values moved up or down by 1 or 2, or
// replaced.
ManyScenario RandomMany(std::mt19937_64& rng, std::size_t size, int fileCount)
{
    ManyScenario s;
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> move(0, 9);
    Bytes first(size);
    for (auto& b : first) {
        b = static_cast<std::uint8_t>(std::bernoulli_distribution(0.5)(rng) ? byte(rng) : 0);
    }
    s.files.push_back(first);
    for (int k = 1; k < fileCount; ++k) {
        Bytes next = s.files.back();
        for (auto& b : next) {
            const int m = move(rng);
            b = static_cast<std::uint8_t>(m < 4 ? b : m < 6 ? b + 1 : m < 8 ? b - 1 : m == 8 ? b + 2 : byte(rng));
        }
        // Sometimes a later file is shorter, read as 0 past its end.
        if (std::bernoulli_distribution(0.1)(rng)) {
            next.resize(std::uniform_int_distribution<std::size_t>(0, size)(rng));
        }
        s.files.push_back(next);
    }
    ReferenceScan& r = s.settings;
    r.byteSize = std::uniform_int_distribution<int>(1, 4)(rng);
    r.isSigned = std::bernoulli_distribution(0.5)(rng);
    r.bigEndian = std::bernoulli_distribution(0.5)(rng);
    r.method = MethodNumber(fileCount == 2 ? std::uniform_int_distribution<int>(1, 9)(rng)
                                           : std::uniform_int_distribution<int>(3, 9)(rng));
    r.zeroFile = std::uniform_int_distribution<int>(1, 2)(rng);
    r.amount = std::uniform_int_distribution<int>(1, 2)(rng);
    // Wanted values taken from the files, so that some positions match.
    const std::size_t at = size > 0 ? std::uniform_int_distribution<std::size_t>(0, size - 1)(rng) : 0;
    for (int k = 0; k < fileCount; ++k) {
        std::int64_t v = 0;
        for (int i = 0; i < r.byteSize; ++i) {
            const std::size_t index = at + static_cast<std::size_t>(i);
            const int shift = 8 * (r.bigEndian ? r.byteSize - 1 - i : i);
            v |= static_cast<std::int64_t>(index < s.files[k].size() ? s.files[k][index] : 0) << shift;
        }
        if (r.isSigned && v >= (std::int64_t{1} << (8 * r.byteSize - 1))) {
            v -= std::int64_t{1} << (8 * r.byteSize);
        }
        r.wanted.push_back(std::bernoulli_distribution(0.3)(rng) ? std::nullopt : std::optional<std::int64_t>(v));
    }
    r.zeroValue = r.wanted[0].value_or(0);
    r.exact[0] = static_cast<double>(r.wanted[0].value_or(0).whole);
    r.exact[1] = static_cast<double>(r.wanted[1].value_or(0).whole);
    r.align = 1 << std::uniform_int_distribution<int>(0, 3)(rng);
    if (std::bernoulli_distribution(0.3)(rng)) {
        r.rangeStart = std::uniform_int_distribution<std::int64_t>(0, static_cast<std::int64_t>(size))(rng);
        r.rangeEnd = r.rangeStart + std::uniform_int_distribution<std::int64_t>(1, static_cast<std::int64_t>(size) + 1)(rng);
    }
    if (std::bernoulli_distribution(0.4)(rng)) {
        std::vector<std::int64_t> list;
        for (std::int64_t o = 0; o < static_cast<std::int64_t>(size) + 8; ++o) {
            if (std::bernoulli_distribution(0.2)(rng)) {
                list.push_back(o);
            }
        }
        r.candidates = list;
    }
    return s;
}

} // namespace

TEST(Differential, ManyFilesMethodsAndValueTypes)
{
    TempDir dir;
    std::mt19937_64 rng(11);
    for (int round = 0; round < 1500; ++round) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 900)(rng);
        const int files = std::uniform_int_distribution<int>(2, 5)(rng);
        CheckMany(dir, RandomMany(rng, size, files), "round " + std::to_string(round));
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(Differential, ManyFilesAcrossChunkSeams)
{
    // Windows that span two chunks, for every test, both byte orders, with
    // listed offsets that straddle the seam and a range that ends past it.
    TempDir dir;
    std::mt19937_64 rng(5);
    const std::int64_t chunk = std::int64_t{1} << 20;
    for (int method = 3; method <= 9; ++method) {
        ManyScenario s = RandomMany(rng, static_cast<std::size_t>(chunk + 5), 3);
        s.settings.method = MethodNumber(method);
        s.settings.byteSize = 1 + method % 4;
        s.settings.bigEndian = method % 2 == 0;
        s.settings.align = 1;
        s.settings.rangeStart = 0;
        s.settings.rangeEnd = std::numeric_limits<std::int64_t>::max();
        if (method % 3 == 0) {
            s.settings.candidates = std::vector<std::int64_t>{0, 17, chunk - 40000, chunk - 3, chunk - 1, chunk, chunk + 1, chunk + 4, chunk + 9};
        } else {
            s.settings.candidates.reset();
            s.settings.rangeStart = chunk - 100;
            s.settings.rangeEnd = chunk + 3;
        }
        CheckMany(dir, s, "method " + std::to_string(method));
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(Differential, LaterFilesWhereTheFirstTwoAreEqual)
{
    // Files 1 and 2 equal over the whole first chunk and different in the
    // second; files 3 and 4 differ everywhere. The tests that need files 1
    // and 2 to differ match only in the second chunk; the others anywhere.
    TempDir dir;
    std::mt19937_64 rng(3);
    const std::size_t chunk = std::size_t{1} << 20;
    for (int method : {3, 5, 6, 4}) {
        ManyScenario s = RandomMany(rng, chunk + 300, 4);
        s.files[1] = s.files[0];
        for (std::size_t i = chunk - 1; i < s.files[1].size(); i += 7) {
            s.files[1][i] = static_cast<std::uint8_t>(s.files[0][i] + 1);
        }
        s.settings.method = MethodNumber(method);
        s.settings.byteSize = 2;
        s.settings.align = 1;
        s.settings.rangeStart = 0;
        s.settings.rangeEnd = std::numeric_limits<std::int64_t>::max();
        s.settings.candidates.reset();
        CheckMany(dir, s, "method " + std::to_string(method));
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(Differential, ThreadedScanAsTheReference)
{
    // Any number of threads and chunks from one window up, so that matches,
    // windows across chunk seams and ticks fall on every side of a seam.
    TempDir dir;
    std::mt19937_64 rng(23);
    for (int round = 0; round < 600; ++round) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 900)(rng);
        const int files = std::uniform_int_distribution<int>(2, 5)(rng);
        const Pool pool{std::uniform_int_distribution<int>(2, 8)(rng),
                        std::int64_t{1} << std::uniform_int_distribution<int>(0, 9)(rng)};
        CheckMany(dir, RandomMany(rng, size, files),
                  "round " + std::to_string(round) + ", " + std::to_string(pool.threads) + " threads, chunks of " +
                      std::to_string(pool.chunkWindows),
                  pool);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(Differential, ThreadedScanWithMoreLinesThanABatch)
{
    // Nearly every window matches: a chunk's lines fill several batches,
    // and the workers ahead wait until the writer has taken theirs.
    TempDir dir;
    std::mt19937_64 rng(29);
    for (const Pool pool : {Pool{2, 1 << 16}, Pool{8, 1 << 14}, Pool{3, 4099}}) {
        ManyScenario s = RandomMany(rng, 600000, 2);
        s.settings.method = marvek::SearchMethod::Difference;
        s.settings.byteSize = 4;
        s.settings.isSigned = true;
        s.settings.align = 1;
        s.settings.rangeStart = 0;
        s.settings.rangeEnd = std::numeric_limits<std::int64_t>::max();
        s.settings.candidates.reset();
        CheckMany(dir, s, std::to_string(pool.threads) + " threads", pool);
        if (HasFatalFailure()) {
            return;
        }
    }
}
