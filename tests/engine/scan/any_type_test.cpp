// The scan over several types at once against the reference run type by
// type: every type, relative and value methods, sizes that end a window of
// each width at a chunk's seam, one thread and several.

#include "comparer.h"
#include "reference_scan.h"
#include "reference_settings.h"
#include "report/listed_offsets.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <random>

using Bytes = std::vector<std::uint8_t>;

namespace {

ReferenceScan ReferenceOf(const marvek::ValueType& type, marvek::SearchMethod method)
{
    ReferenceScan r;
    r.setType(type);
    r.method = method;
    return r;
}

// Files whose bytes change at a few places, among them the last bytes,
// where the wide types have no window.
std::vector<Bytes> Files(std::mt19937_64& rng, std::size_t size, int count)
{
    // Bytes at the edges of every type half the time: the sign bits, the
    // largest BCD digits and the bytes past them, NaN's and infinity's.
    const std::uint8_t edges[] = {0x00, 0xFF, 0x7F, 0x80, 0x99, 0x9A, 0x01, 0xF0};
    std::vector<Bytes> files(1, Bytes(size));
    for (auto& b : files[0]) {
        b = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() : rng() % 2 == 0 ? edges[rng() % 8] : 0);
    }
    for (int k = 1; k < count; ++k) {
        files.push_back(files.back());
        for (std::size_t i = 0; i < size; ++i) {
            if (rng() % 5 == 0 || i + 3 >= size) {
                files.back()[i] = static_cast<std::uint8_t>(files.back()[i] + (rng() % 3) - 1);
            }
        }
    }
    return files;
}

struct Outcome {
    std::string report;
    std::int64_t matches = 0;
};

Outcome Scan(const TempDir& dir, const std::vector<Bytes>& files, const ReferenceScan& first,
             const std::vector<marvek::TypeLane>& lanes, int threads, std::int64_t chunk, std::optional<std::vector<marvek::TypedOffset>> pairs = std::nullopt)
{
    marvek::Comparer comparer;
    comparer.SetThreads(threads);
    comparer.SetPoolShape(chunk, 1);
    comparer.SetInputCount(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        EXPECT_TRUE(comparer.ChooseInputFile(static_cast<int>(k), dir.write("in" + std::to_string(k), files[k])));
    }
    const std::string report = dir.file("typed.txt");
    std::remove(report.c_str());
    comparer.ChooseReportFile(report);
    // The method and its values as the first lane has them, for the checks
    // before the scan; the lanes hold each type's own.
    ApplyReferenceSettings(first, comparer);
    comparer.SetLanes(lanes);
    comparer.SetTypedCandidates(std::move(pairs));
    struct Quiet : marvek::ProgressSink {
        void BeginProgress() override {}
        void Tick(std::int64_t) override {}
    } quiet;
    const marvek::Message outcome = comparer.StartCompare(quiet);
    EXPECT_FALSE(outcome.IsError()) << outcome.Text;
    return {TempDir::exists(report) ? TempDir::read(report) : std::string(), comparer.LastMatchCount()};
}

// The lanes of every type for `method`, each rule made as a one-type scan
// makes it, and the references beside them.
std::vector<marvek::TypeLane> Lanes(marvek::SearchMethod method, int align, std::vector<ReferenceScan>& refs,
                                    std::vector<std::string>& names, const ReferenceScan::Number& operand)
{
    std::vector<marvek::TypeLane> lanes;
    for (const marvek::ValueType& type : marvek::ValueType::Every()) {
        ReferenceScan r = ReferenceOf(type, method);
        r.amount = operand;
        r.low = operand;
        r.high = ReferenceScan::Number(99);
        // Values: 0 in File 1, anything in the others.
        r.wanted = {ReferenceScan::Number(0)};
        r.align = align;
        marvek::Comparer one;
        ApplyReferenceSettings(r, one);
        lanes.push_back({type, one.Settings().Rule, align});
        refs.push_back(r);
        names.push_back(type.ShortName());
    }
    return lanes;
}


// A scan over several types limited to `stretches`, given them as they are
// or as the list of their (offset, lane) pairs whose whole value lies in
// one, within the range and the lane's alignment: the report, the ticks and
// the warnings.
struct Limited {
    std::string report;
    std::vector<std::int64_t> ticks;
    std::string message;
    std::int64_t skipped = 0;
};

Limited StretchScan(const TempDir& dir, const std::vector<Bytes>& files, const ReferenceScan& first,
                    const std::vector<marvek::TypeLane>& lanes, const marvek::AlignmentPhases& phases,
                    const std::vector<marvek::OffsetStretch>& stretches, std::int64_t start, std::int64_t end,
                    bool asPairs)
{
    marvek::Comparer comparer;
    comparer.SetInputCount(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        EXPECT_TRUE(comparer.ChooseInputFile(static_cast<int>(k), dir.write("in" + std::to_string(k), files[k])));
    }
    const std::string report = dir.file("limited.txt");
    std::remove(report.c_str());
    comparer.ChooseReportFile(report);
    ApplyReferenceSettings(first, comparer);
    comparer.SetLanes(lanes);
    comparer.SetAlignPhases(phases);
    comparer.SetRange(start, end);
    if (asPairs) {
        std::vector<marvek::TypedOffset> pairs;
        for (const marvek::OffsetStretch& stretch : stretches) {
            for (std::int64_t offset = stretch.Start; offset < stretch.End; ++offset) {
                for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
                    if (offset >= start && offset < end && phases.Aligned(offset, lanes[lane].Align) &&
                        offset + lanes[lane].Type.Width <= stretch.End) {
                        pairs.push_back({offset, lane});
                    }
                }
            }
        }
        comparer.SetTypedCandidates(std::move(pairs));
    } else {
        comparer.SetTypedStretches(stretches);
    }
    struct Recorded : marvek::ProgressSink {
        std::vector<std::int64_t> ticks;
        void BeginProgress() override {}
        void Tick(std::int64_t k) override { ticks.push_back(k); }
    } progress;
    const marvek::Message outcome = comparer.StartCompare(progress);
    EXPECT_FALSE(outcome.IsError()) << outcome.Text;
    return {TempDir::exists(report) ? TempDir::read(report) : std::string(), progress.ticks, outcome.Text,
            comparer.LastSkippedCandidates()};
}

} // namespace

TEST(AnyType, EveryTypeAndMethodAsTheReferenceTypeByType)
{
    using Method = marvek::SearchMethod;
    const TempDir dir;
    std::mt19937_64 rng(29);
    const Method methods[] = {Method::Unchanged, Method::Increased, Method::Decreased, Method::NotIncreased,
                              Method::NotDecreased, Method::Difference, Method::IncreasedBy, Method::ChangedBy,
                              Method::ChangedByAtLeast, Method::Below, Method::Above, Method::Between,
                              Method::Values};
    // Sizes that end windows of every width at the seams of 64-window chunks.
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{9}, std::size_t{129}, std::size_t{135}}) {
        for (const Method method : methods) {
            for (const int files : {2, 3}) {
                const std::vector<Bytes> contents = Files(rng, size, files);
                std::vector<ReferenceScan> refs;
                std::vector<std::string> names;
                const auto lanes = Lanes(method, size % 2 == 0 ? 1 : 2, refs, names, ReferenceScan::Number(1));
                const std::string expected = ReferenceTypedReport(refs, names, contents);
                for (const int threads : {1, 3}) {
                    SCOPED_TRACE("size " + std::to_string(size) + " method " +
                                 std::to_string(static_cast<int>(method)) + " threads " + std::to_string(threads));
                    const Outcome run = Scan(dir, contents, refs.front(), lanes, threads, 64);
                    ASSERT_EQ(run.report, expected);
                }
            }
        }
    }
}

TEST(AnyType, ChangesByAnAmountAsTheReferenceTypeByType)
{
    // A change by a whole amount is looked for only where the byte of the
    // amount's lowest nonzero byte (for BCD its lowest nonzero pair of
    // digits) differs: amounts with zero bytes and zero pairs below, whose
    // windows start past the changed byte or end past it, in either byte
    // order, next to NaNs, denormals and digits that stop being BCD.
    using Method = marvek::SearchMethod;
    const TempDir dir;
    std::mt19937_64 rng(256);
    const std::int64_t amounts[] = {1, 255, 256, 0x10000, 0x1000000, 0x100000000, 100, 10000, 1000000};
    for (const std::size_t size : {std::size_t{135}, std::size_t{300}}) {
        for (const Method method : {Method::IncreasedBy, Method::DecreasedBy, Method::ChangedBy}) {
            for (const std::int64_t amount : amounts) {
                for (const int files : {2, 3}) {
                    const std::vector<Bytes> contents = Files(rng, size, files);
                    std::vector<ReferenceScan> refs;
                    std::vector<std::string> names;
                    const auto lanes = Lanes(method, 1, refs, names, ReferenceScan::Number(amount));
                    const std::string expected = ReferenceTypedReport(refs, names, contents);
                    for (const int threads : {1, 3}) {
                        SCOPED_TRACE("size " + std::to_string(size) + " method " +
                                     std::to_string(static_cast<int>(method)) + " by " + std::to_string(amount) +
                                     " threads " + std::to_string(threads));
                        const Outcome run = Scan(dir, contents, refs.front(), lanes, threads, 64);
                        ASSERT_EQ(run.report, expected);
                    }
                }
            }
        }
    }
}

TEST(AnyType, FloatsAndDigitsAtTheirEdgesAsTheReferenceTypeByType)
{
    // Values whose order the bytes do not tell: +0 against -0 (unchanged,
    // their bytes differing in the sign's alone), NaNs alike in both files,
    // denormals beside a changed byte, BCD digits that stop being digits in
    // one file, signed bytes across their sign, floats changed by an amount;
    // in both byte orders, at the seam of a 64-window chunk.
    using Method = marvek::SearchMethod;
    const TempDir dir;
    Bytes one(160, 0);
    Bytes two(160, 0);
    const auto put = [](Bytes& bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
        std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(one, 3, {0, 0, 0, 0x80});  // -0 as f32le, +0 after
    put(one, 12, {0x80, 0, 0, 0, 0, 0, 0, 0});  // -0 as f64be
    put(two, 30, {0, 0, 0, 0, 0, 0, 0, 0x80});  // -0 as f64le in File 2
    put(one, 44, {0x7F, 0xC0, 0, 1});  // a NaN in both
    put(two, 44, {0x7F, 0xC0, 0, 1});
    put(one, 58, {1, 0, 0, 0});  // denormals, the low byte changed, at the seam
    put(two, 58, {2, 0, 0, 0});
    put(one, 62, {0x99, 0x98, 0x7F, 0x80});
    put(two, 62, {0x9A, 0x98, 0x80, 0x7F});
    put(one, 100, {0xFF, 0x7F, 0xFF, 0xFF, 0x7F, 0x80, 0x00});
    put(two, 100, {0x7F, 0xFF, 0xFF, 0x7F, 0xFF, 0x00, 0x80});
    put(one, 120, {0x00, 0x00, 0x7A, 0x44});  // 1000 as f32le, 1256 after
    put(two, 120, {0x00, 0x00, 0x9D, 0x44});
    put(one, 130, {0x41, 0x30, 0, 0, 0, 0, 0, 0});  // 2^20 as f64be, 256 less after
    put(two, 130, {0x41, 0x2F, 0xFE, 0, 0, 0, 0, 0});
    const std::vector<Bytes> contents = {one, two};
    const struct {
        Method method;
        int amount;
    } cases[] = {{Method::Unchanged, 1},   {Method::NotIncreased, 1}, {Method::NotDecreased, 1},
                 {Method::Increased, 1},   {Method::Decreased, 1},    {Method::Difference, 1},
                 {Method::IncreasedBy, 256}, {Method::DecreasedBy, 256}, {Method::ChangedBy, 256}};
    for (const auto& [method, amount] : cases) {
        std::vector<ReferenceScan> refs;
        std::vector<std::string> names;
        const auto lanes = Lanes(method, 1, refs, names, ReferenceScan::Number(amount));
        const std::string expected = ReferenceTypedReport(refs, names, contents);
        for (const int threads : {1, 3}) {
            SCOPED_TRACE("method " + std::to_string(static_cast<int>(method)) + " threads " + std::to_string(threads));
            const Outcome run = Scan(dir, contents, refs.front(), lanes, threads, 64);
            ASSERT_EQ(run.report, expected);
            // The zeros of opposite signs are unchanged in each float type;
            // the floats that changed by 256 are found.
            const std::vector<std::string> pairs =
                method == Method::Unchanged     ? std::vector<std::string>{",3,f32le,", ",12,f64be,", ",30,f64le,"}
                : method == Method::ChangedBy   ? std::vector<std::string>{",120,f32le,", ",130,f64be,"}
                : method == Method::IncreasedBy ? std::vector<std::string>{",120,f32le,"}
                : method == Method::DecreasedBy ? std::vector<std::string>{",130,f64be,"}
                                                : std::vector<std::string>{};
            for (const std::string& pair : pairs) {
                EXPECT_NE(run.report.find(pair), std::string::npos) << pair;
            }
        }
    }
}

TEST(AnyType, StretchesScannedDenselyAsTheListOfTheirPairs)
{
    using Method = marvek::SearchMethod;
    using Stretches = std::vector<marvek::OffsetStretch>;
    const TempDir dir;
    std::mt19937_64 rng(41);
    // A region at an odd offset whose addresses are aligned otherwise.
    marvek::AlignmentPhases shifted;
    shifted.Add(17, 200, 0x02000000);
    const struct {
        const char* name;
        Stretches stretches;
        std::int64_t start, end;
    } cases[] = {
        {"whole file", {{0, 300}}, 0, 300},
        {"one byte", {{5, 6}}, 0, 300},
        {"three apart", {{3, 10}, {17, 40}, {290, 300}}, 0, 300},
        {"ranged, a value past the range's end", {{3, 10}, {17, 40}, {290, 300}}, 20, 35},
        // File 1 is 280 bytes long: the pairs past its end are skipped, and said so.
        {"past File 1's end", {{100, 120}, {250, 320}}, 0, 320},
    };
    // Relations the marks narrow in each of their ways, and one they do not.
    const struct {
        Method method;
        int amount;
    } relations[] = {{Method::Decreased, 1},  {Method::Unchanged, 1}, {Method::Difference, 1},
                     {Method::NotDecreased, 1}, {Method::ChangedBy, 256}, {Method::Values, 1}};
    for (const auto& [method, amount] : relations) {
        std::vector<Bytes> contents = Files(rng, 300, 3);
        contents[0].resize(280);
        for (const bool natural : {false, true}) {
            for (const marvek::AlignmentPhases& phases : {marvek::AlignmentPhases(), shifted}) {
                std::vector<ReferenceScan> refs;
                std::vector<std::string> names;
                auto lanes = Lanes(method, 1, refs, names, ReferenceScan::Number(amount));
                for (marvek::TypeLane& lane : lanes) {
                    // As --align natural: each type at its width, 3 bytes anywhere.
                    lane.Align = natural && lane.Type.Width != 3 ? lane.Type.Width : 1;
                }
                for (const auto& c : cases) {
                    SCOPED_TRACE(std::string(c.name) + ", method " + std::to_string(static_cast<int>(method)) +
                                 (natural ? ", natural" : "") + (phases.Empty() ? "" : ", shifted"));
                    const Limited listed =
                        StretchScan(dir, contents, refs.front(), lanes, phases, c.stretches, c.start, c.end, true);
                    const Limited dense =
                        StretchScan(dir, contents, refs.front(), lanes, phases, c.stretches, c.start, c.end, false);
                    EXPECT_EQ(dense.report, listed.report);
                    EXPECT_EQ(dense.ticks, listed.ticks);
                    EXPECT_EQ(dense.message, listed.message);
                    EXPECT_EQ(dense.skipped, listed.skipped);
                    EXPECT_FALSE(listed.ticks.empty());
                }
            }
        }
    }
}

TEST(AnyType, TypedReportReadBackAndScannedWithin)
{
    const TempDir dir;
    std::mt19937_64 rng(7);
    const std::vector<Bytes> contents = Files(rng, 300, 2);
    std::vector<ReferenceScan> refs;
    std::vector<std::string> names;
    const auto lanes = Lanes(marvek::SearchMethod::Difference, 1, refs, names, ReferenceScan::Number(1));
    const Outcome first = Scan(dir, contents, refs.front(), lanes, 1, 0);
    ASSERT_GT(first.matches, 0);
    const std::string path = dir.write("first.txt", Bytes(first.report.begin(), first.report.end()));
    marvek::ListedOffsets listed;
    listed.KeepValues(true);
    ASSERT_FALSE(listed.Read(path).has_value());
    ASSERT_TRUE(listed.Typed());
    ASSERT_EQ(static_cast<std::int64_t>(listed.Pairs().size()), first.matches);
    // Every value read back as written, the second pair among them.
    EXPECT_NE(first.report.find("," + listed.Values(1)[0] + "," + listed.Values(1)[1] + "\r\n"), std::string::npos);
    // Within its own pairs the same relation finds them all again, and only them.
    const Outcome again = Scan(dir, contents, refs.front(), lanes, 1, 0, listed.TakePairs());
    EXPECT_EQ(again.report, first.report);
}

TEST(AnyType, TypedReportsOutOfOrderAreRefusedNamingTheLine)
{
    const TempDir dir;
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"\"# Offset Type File1 File2\"\r\n1,4,u16be,1,2\r\n2,4,u16le,1,2\r\n", "line 3: 4,u16le does not follow 4,u16be"},
        {"\"# Offset Type File1 File2\"\r\n1,4,u16le,1,2\r\n2,4,u16le,1,2\r\n", "line 3: 4,u16le does not follow 4,u16le"},
        {"\"# Offset Type File1 File2\"\r\n1,5,u8,1,2\r\n2,4,u32le,1,2\r\n", "line 3: 4,u32le does not follow 5,u8"},
        {"\"# Offset Type File1 File2\"\r\n1,5,u12,1,2\r\n", "line 2 does not parse: \"u12\" is not the name of a type"},
        {"\"# Offset Type File1 File2\"\r\n1,5,1,2\r\n", "line 2 does not parse"},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        const std::string path = dir.write("bad.txt", Bytes(text.begin(), text.end()));
        marvek::ListedOffsets listed;
        const auto failure = listed.Read(path);
        ASSERT_TRUE(failure.has_value()) << c.text;
        EXPECT_NE(failure->Text.find(c.says), std::string::npos) << failure->Text;
        EXPECT_TRUE(listed.Pairs().empty());
    }
}
