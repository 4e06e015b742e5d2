// The compare action: its checks, the window values, the ticks, the three
// tests and the report they write.

#include "comparer.h"
#include "scan/alignment_phases.h"
#include "comparer_probe.h"
#include "recording_sink.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using marvek::Comparer;
using marvek::ComparerProbe;
using Method = marvek::SearchMethod;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Every expected report is this line followed by one line a match: its number from 1, its offset,
// File 1's value and File 2's value, each line ended by CR LF.
const std::string Header = "\"# Offset File1 File2\"\r\n";

// The settings of `comparer` stay from one compare to the next within a test, and the same three
// paths are written again, so a test with many cases sets anew whatever a case depends on and
// removes or clears what an earlier case left behind.
class ScanTest : public ::testing::Test {
protected:
    // Chooses the two files and the report and runs one compare.
    marvek::Message compare(const Bytes& one, const Bytes& two)
    {
        prepare(one, two);
        return comparer.StartCompare(sink);
    }

    // Apart from compare() because the ASSERT macros return without a value and so need a void
    // function. A test that wants to run StartCompare again without choosing the files anew calls
    // this once by itself.
    void prepare(const Bytes& one, const Bytes& two)
    {
        // Inputs are counted from 0 here, while the messages and the report header call the same
        // two files File 1 and File 2.
        ASSERT_TRUE(comparer.ChooseInputFile(0, dir.write("one.bin", one)));
        ASSERT_TRUE(comparer.ChooseInputFile(1, dir.write("two.bin", two)));
        comparer.ChooseReportFile(reportPath());
    }

    // The report need not exist: a scan without matches creates none, so tests that expect no
    // match ask TempDir::exists instead of reading it.
    std::string reportPath() const { return dir.file("report.txt"); }
    std::string report() const { return TempDir::read(reportPath()); }

    TempDir dir;
    Comparer comparer;
    // Declared after `comparer`, whose address it is given, so that it is built after it and
    // destroyed before it.
    RecordingSink sink{&comparer};
};

// A scan that ran over all its windows without a warning ends with this message, whether it found
// matches or not.
const marvek::Message Finished = marvek::Message::Confirmation("Finished");

} // namespace

TEST_F(ScanTest, WindowValuesAreLittleEndianAtEveryWidth)
{
    struct Case {
        int width;
        Bytes window;
        // Values are unsigned and reach 4294967295 at width 4, which a signed 32-bit integer could
        // not hold.
        std::int64_t value;
    };
    // The first byte weighs least: 0x34, 0x12 is 52 + 18 * 256 = 4660. The last two cases have the
    // top bit set and would come out negative if the value were taken as signed.
    const std::vector<Case> cases = {
        {1, {0xFF}, 255},
        {2, {0x34, 0x12}, 4660},
        {3, {0x01, 0x02, 0x03}, 0x030201},
        {4, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295},
        {4, {0x00, 0x00, 0x00, 0x80}, 2147483648},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        // The window sits at offset 10 of File 1; File 2 holds zeros, so the
        // Difference method reports the window's value at offset 10.
        Bytes one(10 + 4, 0);
        std::copy(c.window.begin(), c.window.end(), one.begin() + 10);
        comparer.SetByteSize(c.width);
        comparer.SetSearchMethod(Method::Difference);
        ASSERT_EQ(compare(one, Bytes(one.size(), 0)), Finished);
        // The match number is left out, since windows that start before offset 10 can reach into
        // the bytes and match first: for 01 02 03 at width 3, those at offsets 8 and 9 do, and
        // offset 10 is the third match.
        const std::string line = std::string(",10,") + std::to_string(c.value) + ",0\r\n";
        EXPECT_NE(report().find(line), std::string::npos) << report();
        // ReadValue takes a position, which counts from 1, so position 11 is offset 10.
        EXPECT_EQ(comparer.ReadValue(0, 11), c.value);
    }
}

TEST_F(ScanTest, WindowsOverlapAtEveryOffset)
{
    comparer.SetByteSize(2);
    comparer.SetSearchMethod(Method::Difference);
    // One differing byte at offset 2 lies in the windows at offsets 1 and 2.
    ASSERT_EQ(compare({0, 0, 0x05, 0, 0}, {0, 0, 0, 0, 0}), Finished);
    // The byte is the high one of the window at offset 1, 5 * 256 = 1280, and the low one of the
    // window at offset 2, 5. The windows at 0 and 3 hold only zeros in both files.
    EXPECT_EQ(report(), Header + "1,1,1280,0\r\n2,2,5,0\r\n");
}

TEST_F(ScanTest, TicksFallOnMultiplesOfTheStep)
{
    struct Case {
        std::size_t length;
        int width;
        std::int64_t step;
        std::int64_t ticks;
    };
    // The step is the number of windows divided by 255, rounded down, and the ticks are the
    // windows divided by the step. 600 bytes at width 4 make 597 windows: step 2, 298 ticks. Below
    // 255 windows the step is 0 and no tick comes, and since the step is rounded down there can be
    // more than 255 ticks, as with 300 windows.
    const std::vector<Case> cases = {
        {0, 1, 0, 0},   {3, 4, 0, 0},      {254, 1, 0, 0},   {255, 1, 1, 255},   {300, 1, 1, 300},
        {510, 1, 2, 255}, {255 * 7, 1, 7, 255}, {256, 2, 1, 255}, {1000, 1, 3, 333}, {600, 4, 2, 298},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + " width " + std::to_string(c.width));
        // The sink is shared by all cases and would otherwise add this case's ticks and begin to
        // those of the one before.
        sink.ticks.clear();
        sink.begins = 0;
        comparer.SetByteSize(c.width);
        comparer.SetSearchMethod(Method::Difference);
        // Fewer bytes than one window: the scan ends at once, and says so.
        const marvek::Message outcome = compare(Bytes(c.length, 1), Bytes(c.length, 1));
        // Having no ticks is not the same as having no window: 254 bytes at width 1 are compared
        // in full and end with Finished, while 0 bytes, or 3 bytes at width 4, end with the
        // warning.
        if (c.length >= static_cast<std::size_t>(c.width)) {
            ASSERT_EQ(outcome, Finished);
        } else {
            ASSERT_EQ(outcome.Title(), "Warning");
            // Only the end of the text is compared, because the part before the semicolon names
            // the file and its sizes, which differ by case.
            EXPECT_EQ(outcome.Text.substr(outcome.Text.find(';')), "; nothing was compared");
        }
        // The sink is told of the beginning even when there is no window to compare, unlike a scan
        // refused by its checks.
        EXPECT_EQ(sink.begins, 1);
        EXPECT_EQ(comparer.ProgressStep(), c.step);
        ASSERT_EQ(static_cast<std::int64_t>(sink.ticks.size()), c.ticks);
        for (std::size_t k = 0; k < sink.ticks.size(); ++k) {
            ASSERT_EQ(sink.ticks[k].number, static_cast<std::int64_t>(k + 1));
            // Positions count from 1, so tick k falls on position k * step: with 597 windows and
            // step 2 the last tick, 298, is at position 596, and the last window gets none.
            ASSERT_EQ(sink.ticks[k].position, c.step * static_cast<std::int64_t>(k + 1));
        }
    }
}

TEST_F(ScanTest, TickComesBeforeTheTestAtItsPosition)
{
    // 255 windows: a tick at every position. A match at position 5 must be
    // recorded after tick 5 and before tick 6.
    Bytes one(255, 0);
    Bytes two(255, 0);
    // Offset 4 is position 5, where tick 5 falls. That tick is ticks[4], as the vector counts from
    // 0, and it must still see no match; ticks[5] is the first to see one.
    two[4] = 9;
    comparer.SetSearchMethod(Method::Difference);
    ASSERT_EQ(compare(one, two), Finished);
    ASSERT_EQ(sink.ticks.size(), 255u);
    EXPECT_EQ(sink.ticks[4].matchesBefore, 0);
    EXPECT_EQ(sink.ticks[5].matchesBefore, 1);
    EXPECT_EQ(report(), Header + "1,4,0,9\r\n");
}

TEST_F(ScanTest, EachMethodRecordsItsMatchesInFileOrder)
{
    struct Case {
        const char* name;
        Method method;
        // Counted from 1, unlike the file index that SetExactValue and ChooseInputFile take.
        int zeroFile;
        const char* zeroText;
        std::optional<double> exact0, exact1;
        Bytes one, two;
        std::string lines;
    };
    // Zero wants the searched value in the chosen file and a different value in the other: in the
    // first case offset 2 holds 0 in both files and is no match. Exact compares each file with its
    // own value, so equal values do match when both are asked for, and 23.5 can equal no whole
    // number.
    const std::vector<Case> cases = {
        {"zero in file 1", Method::Zero, 1, "0", {}, {}, {0, 7, 0, 0}, {5, 0, 0, 3}, "1,0,0,5\r\n2,3,0,3\r\n"},
        {"zero in file 2 keeps file 1 first", Method::Zero, 2, "0", {}, {}, {0, 7, 0}, {5, 0, 0}, "1,1,7,0\r\n"},
        {"zero value 255", Method::Zero, 1, "255", {}, {}, {255, 255, 1}, {255, 0, 255}, "1,1,255,0\r\n"},
        {"exact 23 then 26", Method::Exact, 1, "", 23.0, 26.0, {23, 23, 26, 23}, {26, 25, 26, 26},
         "1,0,23,26\r\n2,3,23,26\r\n"},
        {"exact with a fraction never matches", Method::Exact, 1, "", 23.5, 26.0, {23, 24}, {26, 26}, ""},
        {"exact equal values in equal files", Method::Exact, 1, "", 4.0, 4.0, {4, 1, 4}, {4, 1, 4},
         "1,0,4,4\r\n2,2,4,4\r\n"},
        {"difference of equal files", Method::Difference, 1, "", {}, {}, {1, 2, 3}, {1, 2, 3}, ""},
        {"difference", Method::Difference, 1, "", {}, {}, {1, 2, 3}, {1, 9, 3}, "1,1,2,9\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A scan without matches leaves an earlier report in place, so the report of the case
        // before would make the check for a missing file fail.
        std::remove(reportPath().c_str());
        comparer.SetSearchMethod(c.method);
        comparer.SetZeroFile(c.zeroFile);
        comparer.CommitZeroText(c.zeroText);
        comparer.SetExactValue(0, c.exact0);
    comparer.SetExactValue(1, c.exact1);
        ASSERT_EQ(compare(c.one, c.two), Finished);
        if (c.lines.empty()) {
            EXPECT_FALSE(TempDir::exists(reportPath()));
        } else {
            EXPECT_EQ(report(), Header + c.lines);
        }
        // The running count is back at 0 once the scan has ended, even after matches;
        // LastMatchCount is what keeps the number.
        EXPECT_EQ(comparer.MatchCount(), 0);
    }
}

TEST_F(ScanTest, OnlyFileOneBoundsTheScanAndFileTwoReadsZeroPastItsEnd)
{
    // At width 2 the three bytes of File 1 give windows at offsets 0 and 1 only, and both files
    // agree there.
    comparer.SetByteSize(2);
    comparer.SetSearchMethod(Method::Difference);
    // File 2 is longer: its extra bytes are never visited.
    ASSERT_EQ(compare({1, 2, 3}, {1, 2, 3, 4, 5, 6}), Finished);
    EXPECT_FALSE(TempDir::exists(reportPath()));
    // File 2 is shorter: its missing bytes read as 0, and the outcome says so.
    const marvek::Message outcome = compare({1, 2, 3, 0}, {1, 2});
    EXPECT_EQ(outcome.Title(), "Warning");
    EXPECT_EQ(outcome.Text, "File 2 \"" + dir.file("two.bin") +
                                "\" holds only 2 of the 4 bytes of File 1; the comparison read its missing bytes as 0");
    // ... as a line of its own kind, which marvek-scan leaves out where the
    // states' shared span is compared.
    EXPECT_EQ(outcome.Said(), (std::vector<marvek::Message::Line>{
                                  {outcome.Text, marvek::Message::About::MissingBytesReadAsZero}}));
    // Missing bytes in File 2 bring a warning but do not stop the scan: it counts as finished and
    // its report is written.
    EXPECT_TRUE(comparer.LastScanFinished());
    // The window at offset 1 is 2 + 3 * 256 = 770 in File 1, and in File 2 the byte 2 with a
    // missing byte read as 0, so 2. The window at offset 2 lies wholly past File 2's end and reads
    // 0.
    EXPECT_EQ(report(), Header + "1,1,770,2\r\n2,2,3,0\r\n");
    // An empty File 2 matters only when File 1 holds a whole window; a File
    // 1 without one is what the warning names then.
    comparer.SetByteSize(4);
    EXPECT_EQ(compare({1, 2, 3}, {}),
              marvek::Message::Warning("File 1 \"" + dir.file("one.bin") +
                                       "\" holds only 3 bytes, fewer than one value of 4 bytes; nothing was compared"));
    // With a fourth byte File 1 holds one whole window, so this warning is about the missing bytes
    // of File 2.
    EXPECT_EQ(compare({1, 2, 3, 4}, {}).Title(), "Warning");
}

TEST_F(ScanTest, ReportLinesAndReplacement)
{
    comparer.SetSearchMethod(Method::Zero);
    comparer.CommitZeroText("0");
    Bytes one(41, 1);
    Bytes two(41, 1);
    // Two neighbouring offsets and the last byte of the 41. Elsewhere both files hold 1, so File 1
    // has the searched 0 only here.
    for (int offset : {16, 17, 40}) {
        one[offset] = 0;
        two[offset] = 5;
    }
    ASSERT_EQ(compare(one, two), Finished);
    EXPECT_EQ(report(), Header + "1,16,0,5\r\n2,17,0,5\r\n3,40,0,5\r\n");

    // A second scan with matches replaces the report, numbering from 1.
    one[16] = one[17] = 1;
    ASSERT_EQ(compare(one, two), Finished);
    EXPECT_EQ(report(), Header + "1,40,0,5\r\n");

    // A scan without matches leaves the earlier report untouched.
    ASSERT_EQ(compare(two, two), Finished);
    // File 2 compared with itself holds no 0 at all, so nothing matches.
    EXPECT_EQ(report(), Header + "1,40,0,5\r\n");
}

TEST_F(ScanTest, FirstMatchAtTheFirstPositionHasOffsetZero)
{
    comparer.SetSearchMethod(Method::Difference);
    ASSERT_EQ(compare({1}, {2}), Finished);
    EXPECT_EQ(report(), Header + "1,0,1,2\r\n");
}

TEST_F(ScanTest, ChecksRunInOrderAndRefusalsTouchNothing)
{
    struct Case {
        const char* name;
        // When false, neither input nor the report is chosen, which shows that the paths are
        // checked before the values a method needs.
        bool paths;
        Method method;
        const char* zeroText;
        std::optional<double> exact0, exact1;
        marvek::Message expected;
    };
    const marvek::Message files = marvek::Message::Error("Choose files");
    const marvek::Message zero = marvek::Message::Error("Choose value for zero");
    const marvek::Message values = marvek::Message::Error("Choose values to search for");
    const std::vector<Case> cases = {
        {"no paths before an empty zero text", false, Method::Zero, "", {}, {}, files},
        {"no paths with exact values unset", false, Method::Exact, "", {}, {}, files},
        {"zero needs its text", true, Method::Zero, "", {}, {}, zero},
        {"zero text 0 is enough", true, Method::Zero, "0", {}, {}, Finished},
        {"exact needs both values", true, Method::Exact, "", 1.0, {}, values},
        {"exact with both 0 runs", true, Method::Exact, "", 0.0, 0.0, Finished},
        {"difference needs no values", true, Method::Difference, "", {}, {}, Finished},
        {"exact ignores the zero text", true, Method::Exact, "", 5.0, 6.0, Finished},
        {"zero ignores unset exact values", true, Method::Zero, "7", {}, {}, Finished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Comparer fresh;
        RecordingSink freshSink(&fresh);
        if (c.paths) {
            // Both files are equal and hold none of the values searched for, so the cases that
            // pass the checks end with Finished and no match.
            ASSERT_TRUE(fresh.ChooseInputFile(0, dir.write("a", "abc")));
            ASSERT_TRUE(fresh.ChooseInputFile(1, dir.write("b", "abc")));
            fresh.ChooseReportFile(dir.file("r.txt"));
        }
        fresh.SetSearchMethod(c.method);
        // An empty text is not committed at all, so those cases test a comparer whose zero text
        // was never given.
        if (*c.zeroText) {
            fresh.CommitZeroText(c.zeroText);
        }
        fresh.SetExactValue(0, c.exact0);
    fresh.SetExactValue(1, c.exact1);
        EXPECT_EQ(fresh.StartCompare(freshSink), c.expected);
        // A refused compare must not reach the sink: it begins only once all the checks have
        // passed.
        EXPECT_EQ(freshSink.begins, c.expected == Finished ? 1 : 0);
    }
}

TEST_F(ScanTest, OneMissingPathIsEnough)
{
    for (int missing = 0; missing < 3; ++missing) {
        Comparer fresh;
        RecordingSink freshSink(&fresh);
        if (missing != 0) {
            fresh.ChooseInputFile(0, dir.write("a", "x"));
        }
        if (missing != 1) {
            fresh.ChooseInputFile(1, dir.write("b", "y"));
        }
        if (missing != 2) {
            fresh.ChooseReportFile(dir.file("r.txt"));
        }
        // Difference needs no value of its own, so the missing path is the only reason left to
        // refuse.
        fresh.SetSearchMethod(Method::Difference);
        EXPECT_EQ(fresh.StartCompare(freshSink).Text, "Choose files") << missing;
        EXPECT_EQ(freshSink.begins, 0);
    }
}

TEST_F(ScanTest, RerunSeesTheFilesCurrentContents)
{
    comparer.SetSearchMethod(Method::Difference);
    prepare({1, 2}, {1, 2});
    ASSERT_EQ(comparer.StartCompare(sink), Finished);
    EXPECT_FALSE(TempDir::exists(reportPath()));
    // Rewrite File 2 in place (same inode) and compare again without choosing.
    dir.write("two.bin", Bytes{1, 3, 4});
    // StartCompare is called directly, since compare() would choose the files again and hide
    // contents kept from the first run. File 1 still has two bytes, so the new third byte of File
    // 2 is not visited.
    ASSERT_EQ(comparer.StartCompare(sink), Finished);
    EXPECT_EQ(report(), Header + "1,1,2,3\r\n");
    EXPECT_EQ(comparer.LastMatchCount(), 1);
}

TEST_F(ScanTest, PerPositionStepsTickFirstThenTest)
{
    struct Case {
        const char* name;
        // Each case calls one of the comparer's per-position tests directly, without a scan around
        // it; the probe sets the state that a scan would have reached.
        void (Comparer::*step)(marvek::ProgressSink&);
        Method method;
        std::int64_t value1, value2;
        bool match;
    };
    const std::vector<Case> cases = {
        {"zero matches", &Comparer::TestZero, Method::Zero, 0, 5, true},
        {"zero needs the other file to differ", &Comparer::TestZero, Method::Zero, 0, 0, false},
        {"exact matches", &Comparer::TestExact, Method::Exact, 23, 26, true},
        {"exact swapped", &Comparer::TestExact, Method::Exact, 26, 23, false},
        {"difference matches", &Comparer::TestDifference, Method::Difference, 1, 2, true},
        {"difference of equal values", &Comparer::TestDifference, Method::Difference, 7, 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(reportPath().c_str());
        {
            // The comparer lives only in this block, so the report is read after it has been
            // destroyed.
            Comparer step;
            RecordingSink stepSink(&step);
            step.ChooseReportFile(reportPath());
            step.SetSearchMethod(c.method);
            step.CommitZeroText("0");
            step.SetExactValue(0, 23.0);
    step.SetExactValue(1, 26.0);
            // A step of 4 with tick 3 due next: the tick falls on position 3 * 4 = 12, and the
            // count then moves on to 4.
            ComparerProbe::SetProgressSchedule(step, 4, 3);
            // Not a tick position: only the test runs.
            ComparerProbe::SetWindow(step, 11, c.value1, c.value2);
            (step.*c.step)(stepSink);
            EXPECT_TRUE(stepSink.ticks.empty());
            // The tick position: tick 3 comes before the test records.
            ComparerProbe::SetWindow(step, 12, c.value1, c.value2);
            (step.*c.step)(stepSink);
            ASSERT_EQ(stepSink.ticks.size(), 1u);
            EXPECT_EQ(stepSink.ticks[0].number, 3);
            // The match at position 11 is already counted and the one at 12 not yet; had the test
            // run before the tick, this would be 2.
            EXPECT_EQ(stepSink.ticks[0].matchesBefore, c.match ? 1 : 0);
            EXPECT_EQ(step.ProgressCount(), 4);
            EXPECT_EQ(step.MatchCount(), c.match ? 2 : 0);
        }
        // Positions 11 and 12 are written as offsets 10 and 11.
        const std::string line1 = "1,10," + std::to_string(c.value1) + "," + std::to_string(c.value2) + "\r\n";
        const std::string line2 = "2,11," + std::to_string(c.value1) + "," + std::to_string(c.value2) + "\r\n";
        EXPECT_EQ(TempDir::exists(reportPath()) ? report() : std::string(), c.match ? Header + line1 + line2 : "");
    }
}

// The count of aligned offsets, stretch by stretch, is the count an offset
// at a time: stretches of every phase, ranges that start and end inside them,
// before them and after them.
TEST(AlignmentPhasesTest, CountOfAlignedOffsetsIsTheirNumber)
{
    // The phase noted beside a stretch is its start less its third argument, modulo 8: 100 - 1 =
    // 99 gives 3, and 13 - 0x2000 gives 5. The stretches leave gaps, from 40 to 64 and from 71 to
    // 100, which the ranges below also cross.
    marvek::AlignmentPhases phases;
    phases.Add(3, 13, 0x300);      // phase 3
    phases.Add(13, 40, 0x2000);    // phase 5, joined on
    phases.Add(64, 71, 0x02000000);
    phases.Add(100, 107, 1);       // phase 3
    for (const int align : {1, 2, 4, 8}) {
        for (std::int64_t from = 0; from < 120; from += 3) {
            // `to` is not part of the range, and the first range of each round is empty and must
            // count 0. The steps of 3 and 5 make the ends fall at varying places in the stretches,
            // and `to` reaches past the last one, which ends at 107.
            for (std::int64_t to = from; to < 125; to += 5) {
                std::int64_t expected = 0;
                for (std::int64_t at = from; at < to; ++at) {
                    // Aligned is the measure here: the test proves that the two methods agree for
                    // each alignment.
                    expected += phases.Aligned(at, align) ? 1 : 0;
                }
                EXPECT_EQ(phases.CountAligned(from, to, align), expected) << align << " " << from << " " << to;
            }
        }
    }
}
