// marvek-scan and the files around it: what each command line prints first
// and which files it may change, the report replaced only at the end of a
// run that succeeded, and the earlier report kept byte for byte through
// signals, kill -9, a full disk and an input changed during the run.

#include "app_info.h"
#include "folder_checksums.h"
#include "scan_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string Header = "\"# Offset File1 File2\"\r\n";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

// Two sparse files of `size` bytes; the second has a 1 at every
// `every`-th offset from 0, so that a comparison finds a match at once and
// then reads on for a long while.
void SparsePair(const std::string& one, const std::string& two, std::int64_t size, std::int64_t every)
{
    for (const std::string& path : {one, two}) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        if (path == two) {
            for (std::int64_t at = 0; at < size; at += every) {
                ASSERT_EQ(::pwrite(fd, "\x01", 1, at), 1);
            }
        }
        ::close(fd);
    }
}

} // namespace

TEST(MarvekScanCases, ExitStatusFirstLineAndUntouchedFiles)
{
    // Each case starts from the same folder: two states, a save that is not
    // a report, an earlier report, an empty file. Afterwards every file but
    // `changed` has the checksum it had.
    struct Case {
        std::vector<std::string> args;  // "@name" stands for the file of the folder
        int status;
        std::string first;              // the first line of standard error, without "marvek-scan: "
        std::size_t lines;              // the lines of standard error
        std::string changed;            // the one file that may change, or empty
        std::string output;             // standard output
    };
    const std::string usage = "Try 'marvek-scan --help'.";
    const std::vector<Case> cases = {
        // The report: replaced when empty or a report of this program, a
        // save only with --force, an input never.
        {{"--difference", "@one", "@two", "@hunt.txt"}, 0, "2 matches written to \"@hunt.txt\"", 1, "hunt.txt", ""},
        {{"--difference", "@one", "@two", "@empty.txt"}, 0, "2 matches written to \"@empty.txt\"", 1, "empty.txt", ""},
        {{"--difference", "@one", "@two", "@new.txt"}, 0, "2 matches written to \"@new.txt\"", 1, "new.txt", ""},
        {{"--exact", "9", "9", "@one", "@two", "@hunt.txt"}, 1, "No match: \"@hunt.txt\" was left as it was", 1, "",
         ""},
        {{"--difference", "@one", "@two", "@save.sav"}, 2,
         "the output file \"@save.sav\" exists and is not a report of this program; nothing was written "
         "(--force replaces it)", 1, "", ""},
        {{"--force", "--difference", "@one", "@two", "@save.sav"}, 0, "2 matches written to \"@save.sav\"", 1,
         "save.sav", ""},
        {{"--force", "--difference", "@one", "@two", "@one"}, 2,
         "The output file \"@one\" is File 1 itself; choose another output file", 1, "", ""},
        {{"--difference", "@one", "@two", "-"}, 0, "2 matches written to standard output", 1, "",
         Header + "1,0,0,5\r\n2,1,7,0\r\n"},
        {{"--exact", "9", "9", "@one", "@two", "-"}, 1, "No match: nothing was written to standard output", 1, "", ""},
        {{"--difference", "@one", "@two", "/dev/full"}, 2,
         "Cannot write the output file \"/dev/full\": No space left on device", 1, "", ""},
        // Strict values: never a word read as 0, never a value that does
        // not fit the width.
        {{"--exact", "500", "@one", "@two", "@hunt.txt"}, 2, "--exact: \"@one\" is not a number", 1, "", ""},
        // Short options run together give -e its first value only.
        {{"@one", "-de5"}, 2, "--exact needs two values: --exact V1 V2", 2, "", ""},
        {{"--zero", "abc", "@one", "@two", "@hunt.txt"}, 2, "--zero: \"abc\" is not a number", 1, "", ""},
        {{"--zero", "12abc", "@one", "@two", "@hunt.txt"}, 2, "--zero: \"12abc\" is not a number", 1, "", ""},
        {{"--zero", " 1 2", "@one", "@two", "@hunt.txt"}, 2, "--zero: \" 1 2\" is not a number", 1, "", ""},
        {{"--exact", "1e2", "0", "@one", "@two", "@hunt.txt"}, 2, "--exact: \"1e2\" is not a number", 1, "", ""},
        {{"--zero", "2.5", "@one", "@two", "@hunt.txt"}, 2, "--zero: \"2.5\" is not a number", 1, "", ""},
        {{"--zero", "256", "@one", "@two", "@hunt.txt"}, 2,
         "--zero must be from 0 to 255 for an unsigned 1-byte value; 256 does not fit in 1 byte, try --width 2", 1,
         "", ""},
        {{"--exact", "65537", "1", "--width", "2", "@one", "@two", "@hunt.txt"}, 2,
         "--exact must be from 0 to 65535 for an unsigned 2-byte value; 65537 does not fit in 2 bytes, try --width 3",
         1, "", ""},
        {{"--zero", "-1", "@one", "@two", "@hunt.txt"}, 2,
         "--zero must be from 0 to 255 for an unsigned 1-byte value; -1 is below 0, try --signed", 1, "", ""},
        {{"--values", "50,45,40,*x", "@one", "@two", "@one", "@two", "@hunt.txt"}, 2,
         "--values: \"*x\" is not a number or *", 1, "", ""},
        {{"--zero", "0x0", "@one", "@two", "@hunt.txt"}, 0, "1 match written to \"@hunt.txt\"", 1, "hunt.txt", ""},
        // Usage errors: one line, then where to look.
        {{"--diference", "@one", "@two", "@hunt.txt"}, 2, "unknown option --diference; did you mean --difference?", 2,
         "", ""},
        {{"-width", "2", "--difference", "@one", "@two", "@hunt.txt"}, 2,
         "unknown option -width; did you mean --width?", 2, "", ""},
        {{"--difference", "@one", "@two"}, 2, "give FILE1, FILE2 and REPORT", 2, "", ""},
        {{"--difference", "--unchanged", "@one", "@two", "@hunt.txt"}, 2,
         "give exactly one of --zero, --exact, --difference, --unchanged, --increased, --decreased, --increased-by, "
         "--decreased-by, --values, --below, --above, --between, --not-increased, --not-decreased, "
         "--changed-by-at-least and --changed-by", 2, "", ""},
        {{"--difference", "@one", "@two", "@hunt.txt", "--width"}, 2, "--width needs a width of 1 to 4 or 8", 2, "", ""},
        {{"--difference=yes", "@one", "@two", "@hunt.txt"}, 2, "--difference takes no value", 2, "", ""},
        {{"-w", "5", "-d", "@one", "@two", "@hunt.txt"}, 2, "the width must be 1, 2, 3, 4 or 8, not \"5\"", 1, "", ""},
        // Short forms, and "--" before names that start with a dash.
        {{"-w", "2", "-e", "0x1234", "0x1234", "@one", "@two", "@hunt.txt"}, 0, "1 match written to \"@hunt.txt\"", 1,
         "hunt.txt", ""},
        {{"-d", "--", "@one", "@two", "@-r.txt"}, 0, "2 matches written to \"@-r.txt\"", 1, "-r.txt", ""},
        // Warnings: what the run could not compare.
        {{"--difference", "--range", "1:0x10", "@one", "@two", "@hunt.txt"}, 0,
         "warning: --range 1:0x10 reaches past the end of File 1 (5 bytes); offsets from 5 on were not compared", 2,
         "hunt.txt", ""},
        {{"--difference", "--range", "9:12", "@one", "@two", "@hunt.txt"}, 1,
         "warning: --range 9:12 lies past the end of File 1 (5 bytes); no offset was compared", 2, "", ""},
        {{"--difference", "@short", "@one", "@hunt.txt"}, 0,
         "warning: File 2 \"@one\" is longer than File 1: its last 3 bytes, past the end of File 1, were not compared",
         2, "hunt.txt", ""},
        {{"--version"}, 0, "", 0, "", std::string("marvek-scan ") + AppInfo::Version + "\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("one", Bytes{0, 7, 0, 0x34, 0x12});
        dir.write("two", Bytes{5, 0, 0, 0x34, 0x12});
        dir.write("short", Bytes{9, 9});
        dir.write("save.sav", Bytes{0x53, 0x52, 0x41, 0x4d, 0, 1, 2, 3});
        dir.write("hunt.txt", Header + "1,3,0,0\r\n");
        dir.write("empty.txt", "");
        const auto place = [&dir](std::string text) {
            for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
                std::size_t end = text.find_first_of("\" ", at);
                end = end == std::string::npos ? text.size() : end;
                text.replace(at, end - at, dir.file(text.substr(at + 1, end - at - 1)));
            }
            return text;
        };
        std::vector<std::string> args;
        std::string label;
        for (const std::string& a : c.args) {
            args.push_back(place(a));
            label += a + " ";
        }
        SCOPED_TRACE(label);
        const auto before = Checksums(dir.path());
        std::string output, errors;
        EXPECT_EQ(ScanProcess::run(args, &output, &errors), c.status) << errors;
        const std::vector<std::string> lines = Lines(errors);
        EXPECT_EQ(lines.size(), c.lines) << errors;
        if (c.lines > 0 && !lines.empty()) {
            EXPECT_EQ(lines[0], "marvek-scan: " + place(c.first));
        }
        if (c.lines == 2 && c.first.rfind("warning", 0) != 0 && lines.size() == 2) {
            EXPECT_EQ(lines[1], usage);
        }
        EXPECT_EQ(output, c.output);
        auto after = Checksums(dir.path());
        if (!c.changed.empty()) {
            EXPECT_NE(after[c.changed], before.count(c.changed) ? before.at(c.changed) : "") << c.changed;
            EXPECT_EQ(TempDir::read(dir.file(c.changed)).rfind(Header, 0), 0u) << c.changed;
            after.erase(c.changed);
        }
        auto unchanged = before;
        unchanged.erase(c.changed);
        EXPECT_EQ(after, unchanged);
    }
}

TEST(MarvekScanReport, ReplacedAtTheLinkTargetWithItsModeAndStreamsWrittenAsTheyAre)
{
    TempDir dir;
    const std::string one = dir.write("one", Bytes{1, 2});
    const std::string two = dir.write("two", Bytes{1, 3});
    const std::string expected = Header + "1,1,2,3\r\n";
    ASSERT_EQ(::mkdir(dir.file("reports").c_str(), 0700), 0);
    const std::string target = dir.write("reports/hunt.txt", Header + "1,0,0,0\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("reports/hunt.txt", dir.file("hunt.txt").c_str()), 0);

    ASSERT_EQ(ScanProcess::run({"--difference", one, two, dir.file("hunt.txt")}), 0);
    struct stat info {};
    ASSERT_EQ(::lstat(dir.file("hunt.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(TempDir::read(target), expected);
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    DIR* folder = ::opendir(dir.file("reports").c_str());
    ASSERT_NE(folder, nullptr);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        names.push_back(entry->d_name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "hunt.txt"}));

    // A FIFO is written as it is and stays a FIFO.
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader must be there first: a FIFO without one is refused. The
    // report fits the pipe's buffer and is read after the run.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(ScanProcess::run({"--difference", one, two, fifo}), 0);
    char received[256] = {};
    EXPECT_EQ(::read(reader, received, sizeof received - 1), static_cast<ssize_t>(expected.size()));
    ::close(reader);
    EXPECT_EQ(std::string(received), expected);
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST(MarvekScanReport, InterruptedRunsLeaveTheEarlierReportAndNoTemporaryFile)
{
    // Two sparse 2 GiB states that differ at every MiB: the report starts at
    // once, and the run is stopped while it reads on, then ended by the
    // signal. Narrowing a report into itself is interrupted the same way.
    TempDir dir;
    const std::string one = dir.file("huge1"), two = dir.file("huge2");
    SparsePair(one, two, std::int64_t{2} << 30, 1 << 20);
    std::string listed = Header;
    for (std::int64_t k = 0; k < (std::int64_t{2} << 30) / 4096; ++k) {
        listed += std::to_string(k + 1) + "," + std::to_string(k * 4096) + ",0,1\r\n";
    }
    const std::string hunt = dir.file("hunt.txt");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string earlier;
        int signal;
    };
    const std::vector<Case> cases = {
        {"--difference, SIGINT", {"--difference", one, two, hunt}, Header + "1,5,0,1\r\n", SIGINT},
        {"--difference, SIGTERM", {"--difference", one, two, hunt}, Header + "1,5,0,1\r\n", SIGTERM},
        {"--difference, kill -9", {"--difference", one, two, hunt}, Header + "1,5,0,1\r\n", SIGKILL},
        {"--within itself, SIGTERM", {"--within", hunt, "--difference", one, two, hunt}, listed, SIGTERM},
        {"--within itself, kill -9", {"--within", hunt, "--difference", one, two, hunt}, listed, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("hunt.txt", c.earlier);
        const auto before = Checksums(dir.path());
        ScanProcess scan(c.args);
        ASSERT_TRUE(scan.waitForNewFileIn(dir.path(), {one, two, hunt})) << "the run ended before its report began";
        ASSERT_EQ(::kill(scan.pid(), SIGSTOP), 0);
        ASSERT_TRUE(scan.running()) << "the run ended before it was stopped";
        // Midway, the earlier report is as it was.
        EXPECT_EQ(TempDir::read(hunt), c.earlier);
        ASSERT_EQ(::kill(scan.pid(), c.signal), 0);
        ::kill(scan.pid(), SIGCONT);
        EXPECT_EQ(scan.wait(), 128 + c.signal);
        EXPECT_EQ(TempDir::read(hunt), c.earlier);
        EXPECT_EQ(Checksums(dir.path()), before);
    }
}

TEST(MarvekScanReport, InputChangedDuringTheRunLeavesTheEarlierReport)
{
    TempDir dir;
    const std::string one = dir.file("big1"), two = dir.file("big2");
    SparsePair(one, two, std::int64_t{1} << 30, 1 << 20);
    const std::string earlier = Header + "1,5,0,1\r\n";
    const std::string hunt = dir.write("hunt.txt", earlier);
    ScanProcess scan({"--difference", one, two, hunt});
    ASSERT_TRUE(scan.waitForNewFileIn(dir.path(), {one, two, hunt})) << "the run ended before its report began";
    ASSERT_EQ(::kill(scan.pid(), SIGSTOP), 0);
    ASSERT_TRUE(scan.running()) << "the run ended before it was stopped";
    // Another program writes into File 2 meanwhile.
    const int fd = ::open(two.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "\x02", 1, 12345), 1);
    ::close(fd);
    const auto before = Checksums(dir.path());
    ::kill(scan.pid(), SIGCONT);
    EXPECT_EQ(scan.wait(), 2);
    EXPECT_EQ(Lines(scan.errors()),
              std::vector<std::string>{"marvek-scan: File 2 \"" + two + "\" was changed by another program during the "
                                       "comparison; compare again"})
        << scan.errors();
    EXPECT_EQ(TempDir::read(hunt), earlier);
    EXPECT_EQ(Checksums(dir.path()), before);
}

TEST(MarvekScanReport, FullDiskLeavesTheEarlierReport)
{
    // States of 256 KiB that differ everywhere: a report of some 4 MiB,
    // written where only 64 KiB fit.
    TempDir dir;
    Bytes a(256 << 10), b(256 << 10);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<std::uint8_t>(i);
        b[i] = static_cast<std::uint8_t>(i + 1);
    }
    const std::string one = dir.write("one", a), two = dir.write("two", b);
    const std::string earlier = Header + "1,5,0,1\r\n2,9,3,4\r\n";
    ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0700), 0);
    const std::string hunt = dir.file("out/hunt.txt");

    // The file size limit: the write fails with EFBIG where SIGXFSZ is
    // ignored; otherwise the signal ends the run.
    struct Case {
        const char* name;
        bool ignore;
        int status;
        std::string first;
    };
    const std::vector<Case> cases = {
        {"SIGXFSZ ignored", true, 2, "marvek-scan: Cannot write the output file \"" + hunt + "\": File too large"},
        {"SIGXFSZ ends it", false, 128 + SIGXFSZ, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("out/hunt.txt", earlier);
        const auto before = Checksums(dir.file("out"));
        ScanProcess scan({"--difference", one, two, hunt}, {64 << 10, c.ignore});
        EXPECT_EQ(scan.wait(), c.status) << scan.errors();
        const auto lines = Lines(scan.errors());
        EXPECT_EQ(lines.empty() ? "" : lines[0], c.first);
        EXPECT_EQ(TempDir::read(hunt), earlier);
        EXPECT_EQ(Checksums(dir.file("out")), before);
    }

    // A filesystem that is full: a small tmpfs in a mount namespace of its
    // own, where the system allows one.
    const std::string script =
        "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 99\n"
        "cp \"$2\" \"$1/hunt.txt\"\n"
        "\"$3\" --difference \"$4\" \"$5\" \"$1/hunt.txt\" 2>\"$6\"\n"
        "echo $? >\"$7\"\n"
        "cmp -s \"$2\" \"$1/hunt.txt\"; echo $? >>\"$7\"\n"
        "ls -A \"$1\" >>\"$7\"\n";
    const std::string saved = dir.write("earlier.txt", earlier);
    ASSERT_EQ(::mkdir(dir.file("tmpfs").c_str(), 0700), 0);
    const std::string command = "unshare -m --propagation private sh -c '" + script + "' sh '" + dir.file("tmpfs") +
                                "' '" + saved + "' '" + MARVEK_SCAN_PATH + "' '" + one + "' '" + two + "' '" +
                                dir.file("errors") + "' '" + dir.file("status") + "' 2>/dev/null";
    const int raw = std::system(command.c_str());
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    // The exit status, the earlier report the same (cmp 0), nothing else.
    EXPECT_EQ(TempDir::read(dir.file("status")), "2\n0\nhunt.txt\n");
    EXPECT_EQ(Lines(TempDir::read(dir.file("errors"))),
              std::vector<std::string>{"marvek-scan: Cannot write the output file \"" + dir.file("tmpfs") +
                                       "/hunt.txt\": No space left on device"});
}

TEST(MarvekScanReport, WrittenInPlaceWithAWarningWhereNoTemporaryFileMayBeMade)
{
    // A folder that takes no new file, while the report in it may still be
    // written: immutable for root, without write permission for others.
    TempDir dir;
    const std::string one = dir.write("one", Bytes{1, 2});
    const std::string two = dir.write("two", Bytes{1, 3});
    ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0700), 0);
    const std::string hunt = dir.write("locked/hunt.txt", Header + "1,0,0,0\r\n");
    const bool root = ::geteuid() == 0;
    const std::string folder = dir.file("locked");
    if (std::system((root ? "chattr +i '" + folder + "' 2>/dev/null" : "chmod 0500 '" + folder + "'").c_str()) != 0) {
        GTEST_SKIP() << "cannot lock a folder here";
    }
    std::string errors;
    const int status = ScanProcess::run({"--difference", one, two, hunt}, nullptr, &errors);
    std::system((root ? "chattr -i '" + folder + "'" : "chmod 0700 '" + folder + "'").c_str());
    EXPECT_EQ(status, 0) << errors;
    const auto lines = Lines(errors);
    ASSERT_EQ(lines.size(), 2u) << errors;
    EXPECT_EQ(lines[0].rfind("marvek-scan: warning: The report was written into \"" + hunt +
                                 "\" directly: no temporary file could be made beside it (",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1], "marvek-scan: 1 match written to \"" + hunt + "\"");
    EXPECT_EQ(TempDir::read(hunt), Header + "1,1,2,3\r\n");
}
