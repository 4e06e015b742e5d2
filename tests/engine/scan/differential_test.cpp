// The buffered scan against the naive reference: random contents, every
// width and method, sizes around the tick and chunk boundaries.

#include "comparer.h"
#include "recording_sink.h"
#include "reference_scan.h"
#include "scan/step_table.h"
#include "reference_settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    // A warning where File 2 is shorter, or File 1 holds no whole window.
    const bool window = s.one.size() >= static_cast<std::size_t>(s.width);
    const bool short2 = s.two.size() < s.one.size() && window;
    ASSERT_EQ(comparer.StartCompare(sink).Title(), short2 || !window ? "Warning" : "Confirmation");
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

// The offsets a random scan takes part in: an alignment, sometimes a
// range (with chance `ranged`) and sometimes a list of offsets, up to 8
// past the end (with chance `listed`).
void ChooseOffsets(ReferenceScan& r, std::mt19937_64& rng, std::size_t size, double ranged, double listed)
{
    r.align = 1 << std::uniform_int_distribution<int>(0, 3)(rng);
    if (std::bernoulli_distribution(0.3)(rng)) {
        // Stretches of a console's memory, apart or touching, whose
        // addresses are aligned otherwise than their offsets.
        std::int64_t at = std::uniform_int_distribution<std::int64_t>(0, static_cast<std::int64_t>(size) / 4)(rng);
        for (int k = std::uniform_int_distribution<int>(1, 3)(rng); k > 0; --k) {
            const std::int64_t end = at + std::uniform_int_distribution<std::int64_t>(1, static_cast<std::int64_t>(size) / 3 + 1)(rng);
            r.addressed.push_back({at, end, std::uniform_int_distribution<std::uint64_t>(0, 0xFFFF)(rng)});
            at = end + std::uniform_int_distribution<std::int64_t>(0, 40)(rng);
        }
    }
    if (std::bernoulli_distribution(ranged)(rng)) {
        r.rangeStart = std::uniform_int_distribution<std::int64_t>(0, static_cast<std::int64_t>(size))(rng);
        r.rangeEnd = r.rangeStart + std::uniform_int_distribution<std::int64_t>(1, static_cast<std::int64_t>(size) + 1)(rng);
    }
    if (std::bernoulli_distribution(listed)(rng)) {
        std::vector<std::int64_t> list;
        for (std::int64_t o = 0; o < static_cast<std::int64_t>(size) + 8; ++o) {
            if (std::bernoulli_distribution(0.2)(rng)) {
                list.push_back(o);
            }
        }
        r.candidates = list;
    }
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
    ChooseOffsets(r, rng, size, 0.3, 0.4);
    return s;
}

// Files of values of the types the main window lacks (floats, BCD, 8-byte
// integers), written one after the other in the type's bytes, each file
// the one before it with some values moved by a small step or replaced;
// every method and relation, the tolerance and the comparison with File 1.
// Windows at offsets between the values read the bytes of two of them, so
// NaNs and BCD nibbles above 9 turn up as well.
ManyScenario RandomTyped(std::mt19937_64& rng, std::size_t size, int fileCount)
{
    using Number = ReferenceScan::Number;
    using Kind = ReferenceScan::Kind;
    ManyScenario s;
    ReferenceScan& r = s.settings;
    const int pick = std::uniform_int_distribution<int>(0, 5)(rng);
    r.kind = pick <= 1 ? Kind::Float : pick <= 3 ? Kind::Bcd : Kind::Integer;
    r.byteSize = r.kind == Kind::Float ? (pick == 0 ? 4 : 8)
                 : r.kind == Kind::Bcd ? std::uniform_int_distribution<int>(1, 4)(rng)
                                       : (pick == 4 ? 8 : std::uniform_int_distribution<int>(1, 4)(rng));
    r.isSigned = r.kind == Kind::Integer && std::bernoulli_distribution(0.5)(rng);
    r.bigEndian = std::bernoulli_distribution(0.5)(rng);
    const marvek::ValueType type = ReferenceType(r);
    const std::int64_t bcdTop = static_cast<std::int64_t>(std::pow(10.0, 2 * r.byteSize)) - 1;

    // A palette of values at the type's edges and a few in between.
    std::vector<Number> palette;
    if (r.kind == Kind::Float) {
        const double big = r.byteSize == 4 ? std::numeric_limits<float>::max() : std::numeric_limits<double>::max();
        const double tiny = r.byteSize == 4 ? std::numeric_limits<float>::denorm_min() : std::numeric_limits<double>::denorm_min();
        const double inf = std::numeric_limits<double>::infinity();
        for (const double v : {0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.25, 100.0, -3.0, 0.1, tiny, big, -big, inf,
                               -inf, std::numeric_limits<double>::quiet_NaN()}) {
            palette.push_back(Number::Real(r.byteSize == 4 ? static_cast<double>(static_cast<float>(v)) : v));
        }
    } else if (r.kind == Kind::Bcd) {
        for (const std::int64_t v : {std::int64_t{0}, std::int64_t{1}, std::int64_t{9}, std::int64_t{10}, std::int64_t{99},
                                     bcdTop / 2, bcdTop - 1, bcdTop}) {
            palette.push_back(Number(std::min(v, bcdTop)));
        }
    } else {
        const __int128 span = static_cast<__int128>(type.Mask()) + 1;
        const __int128 low = r.isSigned ? -span / 2 : 0;
        for (const __int128 v : {low, low + 1, __int128{0}, __int128{1}, __int128{2}, low + span / 2 - 1, low + span / 2,
                                 low + span - 2, low + span - 1}) {
            Number n;
            n.whole = v;
            n.real = static_cast<double>(v);
            palette.push_back(n);
        }
    }
    std::uniform_int_distribution<std::size_t> any(0, palette.size() - 1);
    const auto step = [&](const Number& n) {
        const int m = std::uniform_int_distribution<int>(0, 9)(rng);
        if (m < 4) {
            return n;
        }
        if (m == 9) {
            return palette[any(rng)];
        }
        Number next = n;
        if (r.kind == Kind::Float) {
            const double by[] = {0.5, -0.5, 0.25, 1.0, -1.0};
            next.real = n.real + by[m - 4];
            if (r.byteSize == 4) {
                next.real = static_cast<float>(next.real);
            }
        } else {
            const int by[] = {1, -1, 2, -2, 10};
            next.whole = n.whole + by[m - 4];
            const __int128 span = static_cast<__int128>(type.Mask()) + 1;
            const __int128 low = r.isSigned ? -span / 2 : 0;
            const bool inside = r.kind == Kind::Bcd ? next.whole >= 0 && next.whole <= bcdTop
                                                    : next.whole >= low && next.whole < low + span;
            if (!inside) {
                next = n;
            }
        }
        return next;
    };
    // The raw bits written for a value: now and then, in a BCD file, a byte
    // with a nibble above 9.
    const auto bits = [&](const Number& n) {
        std::uint64_t raw = ReferenceBits(r, n);
        if (r.kind == Kind::Bcd && std::bernoulli_distribution(0.05)(rng)) {
            raw |= std::uint64_t{0xA} << (4 * std::uniform_int_distribution<int>(0, 2 * r.byteSize - 1)(rng));
        }
        return raw;
    };
    const std::size_t slots = size / static_cast<std::size_t>(r.byteSize) + 1;
    std::vector<std::vector<Number>> values(static_cast<std::size_t>(fileCount));
    for (std::size_t i = 0; i < slots; ++i) {
        values[0].push_back(palette[any(rng)]);
    }
    for (int k = 1; k < fileCount; ++k) {
        for (const Number& n : values[static_cast<std::size_t>(k - 1)]) {
            values[static_cast<std::size_t>(k)].push_back(step(n));
        }
    }
    for (int k = 0; k < fileCount; ++k) {
        Bytes file;
        for (const Number& n : values[static_cast<std::size_t>(k)]) {
            const std::uint64_t raw = bits(n);
            for (int i = 0; i < r.byteSize; ++i) {
                const int shift = 8 * (r.bigEndian ? r.byteSize - 1 - i : i);
                file.push_back(static_cast<std::uint8_t>(raw >> shift));
            }
        }
        file.resize(k > 0 && std::bernoulli_distribution(0.1)(rng) ? std::uniform_int_distribution<std::size_t>(0, size)(rng)
                                                                   : size);
        s.files.push_back(std::move(file));
    }

    const int first = fileCount == 2 ? static_cast<int>(marvek::SearchMethod::Zero) : static_cast<int>(marvek::SearchMethod::Difference);
    do {
        r.method = static_cast<marvek::SearchMethod>(
            std::uniform_int_distribution<int>(first, static_cast<int>(marvek::SearchMethods().size()))(rng));
    } while (r.method == marvek::SearchMethod::Exact);
    r.zeroFile = std::uniform_int_distribution<int>(1, 2)(rng);
    r.againstFirst = marvek::NamesOf(r.method).Relative && std::bernoulli_distribution(0.3)(rng);
    if (r.kind == Kind::Float) {
        const double tolerances[] = {0, 0, 0.25, 0.5};
        r.tolerance = tolerances[std::uniform_int_distribution<int>(0, 3)(rng)];
        const double amounts[] = {0.5, 1.0, 0.25, 0.0};
        r.amount = Number::Real(amounts[std::uniform_int_distribution<int>(0, 3)(rng)]);
    } else {
        r.amount = std::uniform_int_distribution<int>(0, 2)(rng);
    }
    if (marvek::StepOf(r.method).LowestAmount != 0 && (r.kind == Kind::Float ? r.amount.real == 0 : r.amount.whole == 0)) {
        r.amount = r.kind == Kind::Float ? Number::Real(0.5) : Number(1);
    }
    // Operands among the values the files hold, so that some positions match.
    const auto held = [&] {
        const auto& column = values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(rng)];
        Number n = column[std::uniform_int_distribution<std::size_t>(0, column.size() - 1)(rng)];
        return std::isnan(n.real) && r.kind == Kind::Float ? Number::Real(1.0) : n;
    };
    for (int k = 0; k < fileCount; ++k) {
        r.wanted.push_back(std::bernoulli_distribution(0.4)(rng) ? std::nullopt : std::optional<Number>(held()));
    }
    r.zeroValue = held();
    r.low = held();
    r.high = held();
    const bool swapped = r.kind == Kind::Float ? r.low.real > r.high.real : r.low.whole > r.high.whole;
    if (swapped) {
        std::swap(r.low, r.high);
    }
    ChooseOffsets(r, rng, size, 0.2, 0.3);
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
        s.settings.align = method % 2 == 0 ? 1 : 2;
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

TEST(Differential, TypedValuesAndRelations)
{
    // One thread, and a pool of threads with small chunks now and then.
    TempDir dir;
    std::mt19937_64 rng(31);
    for (int round = 0; round < 2000; ++round) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 700)(rng);
        const int files = std::uniform_int_distribution<int>(2, 5)(rng);
        const Pool pool = std::bernoulli_distribution(0.25)(rng)
                              ? Pool{std::uniform_int_distribution<int>(2, 6)(rng), std::int64_t{1} << std::uniform_int_distribution<int>(0, 8)(rng)}
                              : Pool{};
        ManyScenario s = RandomTyped(rng, size, files);
        CheckMany(dir, s,
                  "round " + std::to_string(round) + ": " + std::string(marvek::NamesOf(s.settings.method).Option) +
                      ", width " + std::to_string(s.settings.byteSize) + ", kind " +
                      std::to_string(static_cast<int>(s.settings.kind)),
                  pool);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(Differential, TypedWindowsAcrossChunkSeams)
{
    // 8-byte windows and the other types where a chunk ends, every relation
    // once, over a range and listed offsets that straddle the seam.
    TempDir dir;
    std::mt19937_64 rng(37);
    const std::int64_t chunk = std::int64_t{1} << 20;
    for (int method = static_cast<int>(marvek::SearchMethod::Difference);
         method <= static_cast<int>(marvek::SearchMethods().size()); ++method) {
        ManyScenario s = RandomTyped(rng, static_cast<std::size_t>(chunk + 9), 3);
        s.settings.method = MethodNumber(method);
        s.settings.againstFirst = marvek::NamesOf(s.settings.method).Relative && method % 2 == 0;
        s.settings.align = 1;
        s.settings.rangeStart = 0;
        s.settings.rangeEnd = std::numeric_limits<std::int64_t>::max();
        if (method % 3 == 0) {
            s.settings.candidates = std::vector<std::int64_t>{0, 17, chunk - 40000, chunk - 8, chunk - 7, chunk - 1, chunk, chunk + 1};
        } else {
            s.settings.candidates.reset();
            s.settings.rangeStart = chunk - 100;
            s.settings.rangeEnd = chunk + 2;
        }
        CheckMany(dir, s, "method " + std::to_string(method) + ", width " + std::to_string(s.settings.byteSize));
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
