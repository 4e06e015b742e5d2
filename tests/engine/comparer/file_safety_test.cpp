// Choosing files, keeping them open, and the faults around them: a report
// that names an input file, a report that cannot be written, an input that
// did not open or shrinks during the scan.

#include "comparer.h"
#include "recording_sink.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using marvek::Comparer;
using Bytes = std::vector<std::uint8_t>;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Holds a file's bytes and its stat together. A write that put equal bytes back would leave the
// content alike but move the modification time, so neither half is enough alone.
struct Snapshot {
    std::string content;
    struct stat info {};
};

Snapshot Take(const std::string& path)
{
    Snapshot s;
    s.content = TempDir::read(path);
    ::stat(path.c_str(), &s.info);
    return s;
}

// Takes a second snapshot and compares it with the earlier one: content, size and the nanosecond
// part of the modification time. The access time is left out, since reading a file may move it.
// EXPECT rather than ASSERT lets all three comparisons report, and the path tells which file
// failed.
void ExpectUnchanged(const std::string& path, const Snapshot& before)
{
    const Snapshot after = Take(path);
    EXPECT_EQ(after.content, before.content) << path;
    EXPECT_EQ(after.info.st_size, before.info.st_size) << path;
    EXPECT_EQ(after.info.st_mtim.tv_nsec, before.info.st_mtim.tv_nsec) << path;
}

} // namespace

TEST(ChooseInputFile, OpensCreatesAndFailsSilently)
{
    TempDir dir;
    Comparer comparer;
    const std::string one = dir.write("one", "abc");
    // A fatal check, because the lines after it look at an open slot 0.
    ASSERT_TRUE(comparer.ChooseInputFile(0, one));
    EXPECT_TRUE(comparer.InputFiles(0).IsOpen());
    EXPECT_EQ(comparer.FilePaths(0), one);

    // A name with no file yields a new empty file.
    const std::string fresh = dir.file("fresh");
    // Creation of a missing input is the default here; the `strict` comparer below turns it off.
    ASSERT_TRUE(comparer.ChooseInputFile(1, fresh));
    EXPECT_TRUE(TempDir::exists(fresh));
    EXPECT_EQ(TempDir::read(fresh), "");

    // A failure closes the old file, keeps the name and leaves the slot empty.
    for (const std::string& bad : {std::string(), dir.file("no/such/folder/x"), dir.path()}) {
        // The good file is opened again for each bad name. Without this, the second and third
        // rounds would start from a slot that is already empty, and the closed slot below would
        // prove nothing.
        ASSERT_TRUE(comparer.ChooseInputFile(0, one));
        // The three names fail in different ways: an empty name, a file whose parent folders do
        // not exist and so cannot be created, and a path that is a folder.
        EXPECT_FALSE(comparer.ChooseInputFile(0, bad)) << bad;
        EXPECT_FALSE(comparer.InputFiles(0).IsOpen());
        EXPECT_EQ(comparer.FilePaths(0), bad);
        EXPECT_FALSE(comparer.InputError(0).empty());
    }

    // Without creation a missing name is an error and no file appears.
    Comparer strict;
    // This must come before the choice, because ChooseInputFile opens the file at once and would
    // create it then.
    strict.SetCreateMissingInputs(false);
    EXPECT_FALSE(strict.ChooseInputFile(0, dir.file("typo")));
    EXPECT_FALSE(TempDir::exists(dir.file("typo")));
}

// Opening a FIFO for reading normally waits until some process opens it for writing. Nobody does
// so here, so a blocking open would hang the test instead of failing it. The two devices do open
// at once, and are refused for their type.
TEST(ChooseInputFile, SpecialFilesDoNotBlockAndAreRefused)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& special : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
        // A new comparer for each special file, so that the error read below belongs to this
        // choice and not to the round before.
        Comparer comparer;
        EXPECT_FALSE(comparer.ChooseInputFile(0, special)) << special;
        EXPECT_EQ(comparer.InputError(0), "not a regular file");
    }
}

// Choosing a report must neither create a missing file nor empty an existing one; the inputs
// behave differently, as a missing input is created when it is chosen.
TEST(ChooseReportFile, NeverTouchesTheFile)
{
    TempDir dir;
    Comparer comparer;
    comparer.ChooseReportFile(dir.file("new.txt"));
    EXPECT_FALSE(TempDir::exists(dir.file("new.txt")));
    const std::string old = dir.write("old.txt", "keep");
    comparer.ChooseReportFile(old);
    EXPECT_EQ(TempDir::read(old), "keep");
}

// One path may fill both slots. A search for differences then compares the file with itself, and
// finding none is still an ordinary "Finished", not an error.
TEST(ChooseInputFile, SameFileInBothSlots)
{
    TempDir dir;
    Comparer comparer;
    const std::string one = dir.write("one", "abc");
    ASSERT_TRUE(comparer.ChooseInputFile(0, one));
    ASSERT_TRUE(comparer.ChooseInputFile(1, one));
    comparer.ChooseReportFile(dir.file("r"));
    comparer.SetSearchMethod(marvek::SearchMethod::Difference);
    RecordingSink sink;
    EXPECT_EQ(comparer.StartCompare(sink).Text, "Finished");
}

// Two four-byte inputs that differ at offset 1 (2 against 9) and offset 3 (4 against 8), both
// open, with the search set to differences. No report is chosen, so a test picks its own before it
// starts a comparison.
class ReportFaultTest : public ::testing::Test {
protected:
    // The inputs are written before they are chosen, since choosing opens them. A fatal failure in
    // SetUp keeps the test body from running.
    void SetUp() override
    {
        one = dir.write("one.sav", Bytes{1, 2, 3, 4});
        two = dir.write("two.sav", Bytes{1, 9, 3, 8});
        ASSERT_TRUE(comparer.ChooseInputFile(0, one));
        ASSERT_TRUE(comparer.ChooseInputFile(1, two));
        comparer.SetSearchMethod(marvek::SearchMethod::Difference);
    }

    // Members are destroyed in reverse order, so the folder outlives the comparer and the files it
    // holds open.
    TempDir dir;
    Comparer comparer;
    // The sink is given the comparer's address, so it is declared after the comparer and goes
    // before it.
    RecordingSink sink{&comparer};
    std::string one, two;
};

// Four reports lead to an input: the same path, a path with "/./" in it, a hard link and a
// symbolic link. Comparing the path strings would catch just the first, so the refusal has to rest
// on which file a name leads to.
TEST_F(ReportFaultTest, ReportNamingAnInputIsRefusedBeforeTheScan)
{
    ASSERT_EQ(::link(one.c_str(), dir.file("hard").c_str()), 0);
    ASSERT_EQ(::symlink(two.c_str(), dir.file("soft").c_str()), 0);
    struct Case {
        std::string report;
        const char* names;
    };
    const std::vector<Case> cases = {
        {one, "File 1"},
        {dir.path() + "/./two.sav", "File 2"},
        {dir.file("hard"), "File 1"},
        {dir.file("soft"), "File 2"},
    };
    // Taken once the links exist, and compared after all four refusals, so damage done by one of
    // the rounds would show at the end.
    const Snapshot before1 = Take(one);
    const Snapshot before2 = Take(two);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        comparer.ChooseReportFile(c.report);
        const marvek::Message outcome = comparer.StartCompare(sink);
        EXPECT_EQ(outcome.Title(), "Error");
        EXPECT_TRUE(Contains(outcome.Text, c.names)) << outcome.Text;
        EXPECT_TRUE(Contains(outcome.Text, c.report)) << outcome.Text;
        // The refusal has to come before the sink hears of a beginning. One sink serves all four
        // rounds, so its count must still be 0 in the last.
        EXPECT_EQ(sink.begins, 0);
    }
    ExpectUnchanged(one, before1);
    ExpectUnchanged(two, before2);
}

// The faults arise at different moments. "/dev/full" can be opened and fails when data is written,
// while a missing parent folder and a path that is a folder fail on opening. All must end in an
// error that quotes the path.
TEST_F(ReportFaultTest, ReportThatCannotBeWrittenIsAnError)
{
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    struct Case {
        std::string report;
        std::string reason;
    };
    // The reasons come from strerror, so the test does not depend on how the C library words them.
    const std::vector<Case> cases = {
        {"/dev/full", std::strerror(ENOSPC)},
        {dir.file("missing/report.txt"), std::strerror(ENOENT)},
        {dir.file("folder"), std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        comparer.ChooseReportFile(c.report);
        const marvek::Message outcome = comparer.StartCompare(sink);
        EXPECT_EQ(outcome.Title(), "Error");
        EXPECT_TRUE(Contains(outcome.Text, "\"" + c.report + "\"")) << outcome.Text;
        EXPECT_TRUE(Contains(outcome.Text, c.reason)) << outcome.Text;
        // The inputs differ at two offsets, yet a comparison that ends in an error must report no
        // matches.
        EXPECT_EQ(comparer.MatchCount(), 0);
    }
    // The next scan to a good path works again.
    comparer.ChooseReportFile(dir.file("good.txt"));
    // The same comparer is used without choosing the inputs again, so a failed report must leave
    // them open and usable.
    EXPECT_EQ(comparer.StartCompare(sink).Text, "Finished");
    // A row holds its number, the offset and the value from each file: "2,3,4,8" is the second
    // row, offset 3, 4 in File 1 and 8 in File 2. Lines end in CR LF.
    EXPECT_EQ(TempDir::read(dir.file("good.txt")), "\"# Offset File1 File2\"\r\n1,1,2,9\r\n2,3,4,8\r\n");
}

TEST_F(ReportFaultTest, ReadOnlyReportIsAnErrorWhenNotRoot)
{
    // Permission bits do not stop root from writing, so the expected EACCES would not occur. The
    // effective user is the one that counts for file access.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write a read-only file";
    }
    const std::string locked = dir.write("locked.txt", "old");
    // The mode is set after the content is written, since the write itself needs permission.
    ASSERT_EQ(::chmod(locked.c_str(), 0400), 0);
    comparer.ChooseReportFile(locked);
    const marvek::Message outcome = comparer.StartCompare(sink);
    EXPECT_EQ(outcome.Title(), "Error");
    EXPECT_TRUE(Contains(outcome.Text, std::strerror(EACCES))) << outcome.Text;
    EXPECT_EQ(TempDir::read(locked), "old");
}

TEST_F(ReportFaultTest, InputThatDidNotOpenIsAnErrorNamingIt)
{
    const std::string bad = dir.file("no/such/file");
    // Replaces the File 2 that SetUp opened. The slot is now empty but keeps the bad path, which
    // is how the error below can name it.
    EXPECT_FALSE(comparer.ChooseInputFile(1, bad));
    comparer.ChooseReportFile(dir.file("r.txt"));
    const marvek::Message outcome = comparer.StartCompare(sink);
    EXPECT_EQ(outcome.Title(), "Error");
    EXPECT_TRUE(Contains(outcome.Text, "File 2")) << outcome.Text;
    EXPECT_TRUE(Contains(outcome.Text, bad)) << outcome.Text;
    EXPECT_EQ(sink.begins, 0);
    // The inputs are checked before the report is made, so a comparison that cannot start leaves
    // no file behind.
    EXPECT_FALSE(TempDir::exists(dir.file("r.txt")));
}

TEST_F(ReportFaultTest, FileOneShrinkingDuringTheScanIsAnError)
{
    // Large enough for several chunks; the sink truncates File 1 at the
    // first tick, as another program might. On one thread and on four with
    // small chunks: a worker's short read stops every worker.
    const std::size_t size = 3u << 20;
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        // Both files are written and chosen afresh for each thread count, because the round before
        // cut "big1" down to 1000 bytes.
        const std::string big1 = dir.write("big1", Bytes(size, 7));
        Bytes other(size, 7);
        // One difference near the start gives the scan something to find before it fails, so the
        // match count of 0 below is not simply that of equal files.
        other[10] = 1;
        const std::string big2 = dir.write("big2", other);
        ASSERT_TRUE(comparer.ChooseInputFile(0, big1));
        ASSERT_TRUE(comparer.ChooseInputFile(1, big2));
        comparer.ChooseReportFile(dir.file("r.txt"));
        comparer.SetThreads(threads);
        comparer.SetPoolShape(4096, 1);
        const Snapshot before2 = Take(big2);
        // The fixture's sink serves both rounds; ticks left from the first would count against the
        // limit below.
        sink.ticks.clear();
        // Holds this round's path by reference, so it is set again in each round before the
        // comparison starts.
        sink.onTick = [&](std::int64_t k) {
            if (k == 1) {
                // ASSERT_EQ leaves just the lambda, which must therefore return void; the
                // comparison goes on and the checks after it still run.
                ASSERT_EQ(::truncate(big1.c_str(), 1000), 0);
            }
        };
        const marvek::Message outcome = comparer.StartCompare(sink);
        EXPECT_EQ(outcome.Title(), "Error");
        EXPECT_EQ(outcome.Text, "File 1 \"" + big1 + "\" became shorter during the comparison; the comparison was stopped");
        // A scan that runs to its end gives 255 ticks, as the large file test shows, so fewer
        // prove that this one stopped early.
        EXPECT_LT(sink.ticks.size(), 255u);
        EXPECT_EQ(comparer.MatchCount(), 0);
        ExpectUnchanged(big2, before2);
    }
}

TEST(LargeFiles, OffsetsPastFourGibibytes)
{
    // Sparse files cost no disk space: 4 GiB + 64 bytes, one difference at
    // 2^32 + 5 and one near the start.
    TempDir dir;
    // The 1 is widened before the shift, because shifting a 32-bit int by 32 is undefined.
    const std::int64_t size = (std::int64_t{1} << 32) + 64;
    const std::int64_t far = (std::int64_t{1} << 32) + 5;
    const std::string one = dir.file("one");
    const std::string two = dir.file("two");
    for (const std::string& path : {one, two}) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        // Extending an empty file leaves a hole that reads as zeros, so the two files are equal
        // until File 2 gets its bytes.
        ASSERT_EQ(::ftruncate(fd, size), 0);
        if (path == two) {
            // File 2 gets 0x10 at offset 3, and 0x10, 0x20 at 4294967301 and 4294967302.
            const unsigned char bytes[] = {0x10, 0x20};
            ASSERT_EQ(::pwrite(fd, bytes, 2, far), 2);
            ASSERT_EQ(::pwrite(fd, bytes, 1, 3), 1);
        }
        ::close(fd);
    }
    Comparer comparer;
    RecordingSink sink(&comparer);
    ASSERT_TRUE(comparer.ChooseInputFile(0, one));
    ASSERT_TRUE(comparer.ChooseInputFile(1, two));
    comparer.ChooseReportFile(dir.file("r.txt"));
    // Values are two bytes, lowest byte first, and start at any offset, so a changed byte shows in
    // two rows. Offset 2 reads 00 10, which is 4096, and offset 3 reads 10 00, which is 16. Past 4
    // GiB, offset 4294967301 reads 10 20, which is 0x2010 or 8208.
    comparer.SetByteSize(2);
    comparer.SetSearchMethod(marvek::SearchMethod::Difference);
    ASSERT_EQ(comparer.StartCompare(sink).Text, "Finished");
    EXPECT_EQ(TempDir::read(dir.file("r.txt")), "\"# Offset File1 File2\"\r\n"
                                                "1,2,0,4096\r\n2,3,0,16\r\n"
                                                "3,4294967300,0,4096\r\n4,4294967301,0,8208\r\n"
                                                "5,4294967302,0,32\r\n");
    // The last two-byte value starts two bytes before the end, so there is one position fewer than
    // there are bytes: 4294967359.
    EXPECT_EQ(comparer.ScanLength(), size - 1);
    EXPECT_EQ(sink.ticks.size(), 255u);
    // Ticks are spaced by a whole number of positions, 4294967359 / 255 = 16843009. The last
    // therefore comes at 4294967295, 64 positions before the end.
    EXPECT_EQ(sink.ticks.back().position, 255 * ((size - 1) / 255));
}

namespace {

// Writes `byte` at `offset` of `path` and puts its modification time back,
// as a tool that hides its change would: only the status change time moves.
void WriteWithTimeKept(const std::string& path, std::int64_t offset, char byte)
{
    // The times have to be read before the write moves them.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, &byte, 1, offset), 1);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Has to follow the write, which would otherwise move the modification time again. The status
    // change time cannot be set this way, so it remains as the trace of the change.
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

} // namespace

TEST_F(ReportFaultTest, InputWrittenOrReplacedDuringTheScanIsAnError)
{
    // Three chunks of File 1, so the scan is still reading at the first tick.
    const std::size_t size = 3u << 20;
    // One change made to the inputs while they are scanned. `expected` marks the path as %1 or %2,
    // because the test fills it in for each round.
    struct Case {
        const char* name;
        std::function<void(const std::string& big1, const std::string& big2)> meddle;
        std::string expected;  // empty: no change, the scan finishes
    };
    const std::vector<Case> cases = {
        {"file 2 rewritten in place", [](const std::string&, const std::string& big2) {
             const int fd = ::open(big2.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, "x", 1, 5), 1);
             ::close(fd);
         }, "File 2 \"%2\" was changed by another program"},
        // The byte lies in what the scan has read at the first tick.
        {"file 2 rewritten, its modification time put back",
         [](const std::string&, const std::string& big2) { WriteWithTimeKept(big2, 5, 'x'); },
         "File 2 \"%2\" was changed by another program"},
        // Here File 2 held File 1's bytes when it was read.
        {"file 2 rewritten further on, its modification time put back",
         [](const std::string&, const std::string& big2) { WriteWithTimeKept(big2, 300000, 'x'); },
         "File 2 \"%2\" was changed by another program"},
        {"file 1 rewritten with the same byte, its time put back",
         [](const std::string& big1, const std::string&) { WriteWithTimeKept(big1, 5, 7); }, ""},
        {"file 1's mode changed", [](const std::string& big1, const std::string&) {
             // A mode change moves the status change time but neither the bytes nor the size, so
             // that time alone must not be taken for a change of content.
             ASSERT_EQ(::chmod(big1.c_str(), 0640), 0);
         }, ""},
        {"file 1 replaced by a rename", [this](const std::string& big1, const std::string&) {
             // The rename gives File 1's name to another file, while the descriptor opened earlier
             // still reads the old one. The bytes read stay the same, so the change shows just by
             // looking at the name again.
             const std::string other = dir.write("replacement", Bytes(10, 3));
             ASSERT_EQ(::rename(other.c_str(), big1.c_str()), 0);
         }, "File 1 \"%1\" was replaced by another file"},
        {"file 1 grown", [](const std::string& big1, const std::string&) {
             // Appending leaves the bytes the scan set out to read as they were; the growth itself
             // is the change.
             const int fd = ::open(big1.c_str(), O_WRONLY | O_APPEND);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "more", 4), 4);
             ::close(fd);
         }, "File 1 \"%1\" was changed by another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written and chosen afresh, since the round before may have rewritten, grown or replaced
        // either file.
        const std::string big1 = dir.write("big1", Bytes(size, 7));
        const std::string big2 = dir.write("big2", Bytes(size, 7));
        ASSERT_TRUE(comparer.ChooseInputFile(0, big1));
        ASSERT_TRUE(comparer.ChooseInputFile(1, big2));
        comparer.ChooseReportFile(dir.file("r.txt"));
        RecordingSink meddling(&comparer);
        meddling.onTick = [&](std::int64_t k) {
            if (k == 1) {
                c.meddle(big1, big2);
            }
        };
        std::string expected = c.expected;
        if (!expected.empty()) {
            // Replaces the two-character marker with the path of the file it names. The guard
            // matters: in an empty text find gives npos, and replace would throw.
            expected.replace(expected.find('%'), 2, expected.find("%1") != std::string::npos ? big1 : big2);
        }
        // File 2 differs early, so the report has begun when the scan fails;
        // the earlier report stays as it was.
        const std::string earlier = "\"# Offset File1 File2\"\r\n1,4,0,1\r\n";
        // This row differs from the one a finished scan writes ("1,0,7,1"), so reading the report
        // tells which of the two is there.
        dir.write("r.txt", earlier);
        {
            // File 2 is changed after it was chosen but before the comparison starts. The two
            // cases that finish show that such a change is simply part of the input: its byte 1 at
            // offset 0 appears in their report.
            const int fd = ::open(big2.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::pwrite(fd, "\x01", 1, 0), 1);
            ::close(fd);
        }
        const marvek::Message outcome = comparer.StartCompare(meddling);
        if (expected.empty()) {
            EXPECT_EQ(outcome.Text, "Finished");
            EXPECT_EQ(TempDir::read(dir.file("r.txt")), "\"# Offset File1 File2\"\r\n1,0,7,1\r\n");
        } else {
            EXPECT_EQ(outcome.Title(), "Error");
            EXPECT_TRUE(Contains(outcome.Text, expected)) << outcome.Text;
            EXPECT_EQ(TempDir::read(dir.file("r.txt")), earlier);
        }
    }
}

TEST(LongPaths, NearTheSystemLimit)
{
    // Nested folders of up to 200 letters each, to paths just below the
    // 4096 bytes a path may have.
    TempDir dir;
    std::string folder = dir.path();
    const std::string part(200, 'd');
    while (folder.size() < 4060) {
        // The room is worked out before the slash is added, so the loop ends at 4060 or 4061
        // characters. With "/report.txt" that makes 4071 or 4072, inside the bounds asserted
        // below.
        const std::size_t room = std::min<std::size_t>(part.size(), 4060 - folder.size());
        folder += '/';
        folder += part.substr(0, room);
        // One level at a time, because mkdir needs the parent to exist.
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
    }
    // A space and a two-byte UTF-8 letter, so the name is longer in bytes than in letters; the
    // limit counts bytes.
    const std::string one = folder + "/file one \xC3\xA9.sav";
    const std::string two = folder + "/file two.sav";
    const std::string report = folder + "/report.txt";
    ASSERT_GT(report.size(), 4070u);
    ASSERT_LT(report.size(), 4096u);
    {
        // The small files are made under short paths and moved. A rename works just within one
        // file system, so both temporary folders must lie on the same one.
        TempDir scratch;
        std::rename(scratch.write("a", Bytes{1, 2}).c_str(), one.c_str());
        std::rename(scratch.write("b", Bytes{1, 3}).c_str(), two.c_str());
    }
    Comparer comparer;
    RecordingSink sink;
    ASSERT_TRUE(comparer.ChooseInputFile(0, one)) << comparer.InputError(0);
    ASSERT_TRUE(comparer.ChooseInputFile(1, two)) << comparer.InputError(1);
    comparer.ChooseReportFile(report);
    comparer.SetSearchMethod(marvek::SearchMethod::Difference);
    EXPECT_EQ(comparer.StartCompare(sink).Text, "Finished");
    EXPECT_EQ(TempDir::read(report), "\"# Offset File1 File2\"\r\n1,1,2,3\r\n");
}

TEST_F(ReportFaultTest, QuestionOnlyForAFileThatIsNotAReport)
{
    // The question comes after the other checks and before the progress
    // begins; a refusal ends the comparison with its message and leaves the
    // file as it was.
    struct Question : marvek::ReplaceQuestion {
        // Records the paths it was asked about, so a test can check both whether the question came
        // and for which file.
        std::vector<std::string> asked;
        bool replace = false;
        std::optional<marvek::Message> ConfirmReplace(const std::string& path) override
        {
            asked.push_back(path);
            // No message means go ahead; a message stops the comparison and becomes its outcome.
            return replace ? std::nullopt : std::optional(marvek::Message::Error("not replaced"));
        }
    };
    const std::string report = "\"# Offset File1 File2\"\r\n1,1,2,9\r\n2,3,4,8\r\n";
    struct Case {
        std::string name;
        const char* earlier;  // null: no file
        bool replace;
        bool asked;
    };
    // A missing file, an empty file and an earlier report are replaced without a question, even a
    // report with three file columns where this comparison has two. Other content is asked about,
    // once with each answer.
    const std::vector<Case> cases = {
        {"missing.txt", nullptr, false, false},
        {"empty.txt", "", false, false},
        {"earlier.txt", "\"# Offset File1 File2 File3\"\r\n1,0,0,0,0\r\n", false, false},
        {"save.sav", "SRAM\x01\x02", false, true},
        {"save.sav", "SRAM\x01\x02", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.replace ? ", yes" : ", no"));
        const std::string path = dir.file(c.name);
        // Two cases share the name "save.sav", so what the round before left is removed first. For
        // a missing file the call fails, which does no harm.
        std::remove(path.c_str());
        if (c.earlier != nullptr) {
            dir.write(c.name, c.earlier);
        }
        Question question;
        question.replace = c.replace;
        RecordingSink watched(&comparer);
        // The comparer is given a pointer, so the question must live until StartCompare returns.
        comparer.SetReplaceQuestion(&question);
        comparer.ChooseReportFile(path);
        const marvek::Message outcome = comparer.StartCompare(watched);
        EXPECT_EQ(question.asked, c.asked ? std::vector<std::string>{path} : std::vector<std::string>{});
        const bool refused = c.asked && !c.replace;
        EXPECT_EQ(outcome.Text, refused ? "not replaced" : "Finished");
        EXPECT_EQ(watched.begins, refused ? 0 : 1);
        // `earlier` is null just for the missing file, which is not asked about, so the refused
        // branch does not build a string from null.
        EXPECT_EQ(TempDir::exists(path) ? TempDir::read(path) : "", refused ? c.earlier : report);
    }
    // The same refusal comes after the check that the report is no input.
    Question question;
    comparer.SetReplaceQuestion(&question);
    // The file "one.sav" is no report, so it would bring up the question if the check against the
    // inputs did not come first.
    comparer.ChooseReportFile(one);
    EXPECT_TRUE(Contains(comparer.StartCompare(sink).Text, "is File 1 itself"));
    EXPECT_TRUE(question.asked.empty());
    // The fixture's comparer outlives the local question, so the pointer is taken back before the
    // question goes.
    comparer.SetReplaceQuestion(nullptr);
}
