// The report's line format for numbers of every length.

#include "report/match_report.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

void Line(marvek::MatchReport& report, std::int64_t number, std::int64_t offset, const std::vector<std::int64_t>& values)
{
    report.WriteLine(number, offset, values);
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
    ASSERT_TRUE(report.Create(dir.file("r.txt"), {}, 4));
    const std::int64_t low = std::numeric_limits<std::int64_t>::min();
    Line(report, 1, 0, {-1, 0, 127, -128});
    Line(report, 2, 9, {-2147483648, 2147483647, -32768, low});
    ASSERT_TRUE(report.Close());
    EXPECT_EQ(TempDir::read(dir.file("r.txt")), "\"# Offset File1 File2 File3 File4\"\r\n"
                                                "1,0,-1,0,127,-128\r\n"
                                                "2,9,-2147483648,2147483647,-32768,-9223372036854775808\r\n");
}
