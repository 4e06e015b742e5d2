// The report's line format for numbers of every length.

#include "report/match_report.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// A line of values given as 64-bit integers: their two's complement bits.
void Line(marvek::MatchReport& report, std::int64_t number, std::int64_t offset, const std::vector<std::int64_t>& values)
{
    std::vector<std::uint64_t> bits;
    for (const std::int64_t value : values) {
        bits.push_back(static_cast<std::uint64_t>(value));
    }
    report.WriteLine(number, offset, bits);
}

} // namespace

TEST(MatchReport, WritesNumbersOfEveryLength)
{
    TempDir dir;
    marvek::MatchReport report;
    ASSERT_TRUE(report.Create(dir.file("r.txt"), {}));
    std::string expected = "\"# Offset File1 File2\"\r\n";
    std::int64_t n = 1;
    // Every power of ten and its neighbours, up to the largest 64-bit value.
    for (std::int64_t p = 1; p < std::numeric_limits<std::int64_t>::max() / 10; p *= 10) {
        for (std::int64_t v : {p - 1, p, p + 1, 10 * p - 1}) {
            Line(report, n, v, {v / 3, 4294967295});
            expected += std::to_string(n) + "," + std::to_string(v) + "," + std::to_string(v / 3) + ",4294967295\r\n";
            ++n;
        }
    }
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    Line(report, top, top, {0, 0});
    expected += std::to_string(top) + "," + std::to_string(top) + ",0,0\r\n";
    ASSERT_TRUE(report.Close());
    EXPECT_EQ(TempDir::read(dir.file("r.txt")), expected);
}

TEST(MatchReport, FillsAndFlushesItsBuffer)
{
    // Far more lines than one buffer holds, so the flush at the buffer's end
    // must lose or double nothing.
    TempDir dir;
    marvek::MatchReport report;
    ASSERT_TRUE(report.Create(dir.file("r.txt"), {}));
    std::string expected = "\"# Offset File1 File2\"\r\n";
    for (std::int64_t i = 1; i <= 200000; ++i) {
        Line(report, i, 1000000 + i * 7, {i % 256, 255 - i % 256});
        expected += std::to_string(i) + "," + std::to_string(1000000 + i * 7) + "," + std::to_string(i % 256) + "," +
                    std::to_string(255 - i % 256) + "\r\n";
    }
    ASSERT_TRUE(report.Close());
    EXPECT_EQ(TempDir::read(dir.file("r.txt")), expected);
}

TEST(MatchReport, OneColumnPerFileAndSignedValues)
{
    // Any number of value columns, negative values with their minus sign,
    // down to the smallest 64-bit value.
    TempDir dir;
    marvek::MatchReport report;
    marvek::ValueType type;
    type.Width = 8;
    type.Signed = true;
    ASSERT_TRUE(report.Create(dir.file("r.txt"), {}, 4, type));
    const std::int64_t low = std::numeric_limits<std::int64_t>::min();
    Line(report, 1, 0, {-1, 0, 127, -128});
    Line(report, 2, 9, {-2147483648, 2147483647, -32768, low});
    ASSERT_TRUE(report.Close());
    EXPECT_EQ(TempDir::read(dir.file("r.txt")), "\"# Offset File1 File2 File3 File4\"\r\n"
                                                "1,0,-1,0,127,-128\r\n"
                                                "2,9,-2147483648,2147483647,-32768,-9223372036854775808\r\n");
}

TEST(MatchReport, TakesThePlaceOfTheEarlierFileOnlyWhenClosedWithoutFailure)
{
    // Closed: the new report. Discarded, or failed while writing: the
    // earlier one, byte for byte, and nothing else in the folder.
    TempDir dir;
    const std::string earlier = "\"# Offset File1 File2\"\r\n1,7,1,2\r\n";
    struct Case {
        const char* name;
        std::function<bool(marvek::MatchReport&)> end;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"closed", [](marvek::MatchReport& r) { return r.Close(); }, true},
        {"discarded", [](marvek::MatchReport& r) { r.Discard(); return true; }, false},
        {"gone without a close", [](marvek::MatchReport&) { return true; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("r.txt", earlier);
        bool ended = false;
        {
            marvek::MatchReport report;
            ASSERT_TRUE(report.Create(path, {}));
            Line(report, 1, 3, {4, 5});
            EXPECT_EQ(TempDir::read(path), earlier);
            ended = c.end(report);
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(TempDir::read(path), c.replaced ? "\"# Offset File1 File2\"\r\n1,3,4,5\r\n" : earlier);
        // No temporary file is left beside it.
        const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()), {});
        EXPECT_EQ(entries, 1);
    }
    // A file written directly fails as it is written, and says why.
    marvek::MatchReport full;
    ASSERT_TRUE(full.Create("/dev/full", {}));
    Line(full, 1, 3, {4, 5});
    EXPECT_FALSE(full.Close());
    EXPECT_NE(full.Error().find("Cannot write the output file \"/dev/full\""), std::string::npos) << full.Error();
}
