// Which files a report may replace without asking, and the header line that
// tells a report of this program.

#include "report/report_header.h"
#include "report/report_target.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using marvek::MayReplaceWithoutAsking;
using marvek::ReportHeader;

// Line and Files are checked as inverses: Files gives back the count that Line was called with,
// and 0 for text that Line would not write.
TEST(ReportHeader, NamesOneColumnPerFile)
{
    EXPECT_EQ(ReportHeader::Line(2), "\"# Offset File1 File2\"");
    EXPECT_EQ(ReportHeader::Line(4), "\"# Offset File1 File2 File3 File4\"");
    struct Case {
        std::string line;
        std::size_t files;
    };
    // The count of 12 covers column numbers of two digits. The refused lines each break one part
    // of the form: the quotes, the numbering from 1 upwards, the spaces, the end of the text. A
    // lone quote must not pass as both the opening and the closing one.
    const std::vector<Case> cases = {
        {ReportHeader::Line(1), 1},
        {ReportHeader::Line(2), 2},
        {ReportHeader::Line(12), 12},
        {"# Offset File1 File2", 0},
        {"\"# Offset File1 File3\"", 0},
        {"\"# Offset File2 File1\"", 0},
        {"\"# Offset File1 File2\" ", 0},
        {"\"# Offset\"", 0},
        {"\"# Offset File1File2\"", 0},
        {"", 0},
        {"\"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReportHeader::Files(c.line), c.files) << c.line;
    }
}

TEST(MayReplaceWithoutAsking, NothingEmptyReportsAndStreamsOnly)
{
    TempDir dir;
    const std::string header = ReportHeader::Line(2);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    dir.write("save.sav", std::vector<std::uint8_t>{0x52, 0x41, 0x53, 0x54, 0, 0, 1, 0});
    dir.write("report.txt", header + "\r\n1,0,0,5\r\n");
    // Link targets are relative, so they resolve inside the temporary folder. A link is judged by
    // what it leads to, and one that leads nowhere counts as a missing file.
    ASSERT_EQ(::symlink("save.sav", dir.file("to-save").c_str()), 0);
    ASSERT_EQ(::symlink("report.txt", dir.file("to-report").c_str()), 0);
    ASSERT_EQ(::symlink("gone", dir.file("dangling").c_str()), 0);
    struct Case {
        std::string name;   // a file of the folder, written first when `text` is set
        const char* text;
        bool replace;
    };
    // A null text leaves the path as set up above, or missing; an empty text writes a file of zero
    // bytes. A header may end in CRLF, LF or the end of the file, but a CR inside it spoils the
    // match.
    const std::vector<Case> cases = {
        {"missing.txt", nullptr, true},
        {"dangling", nullptr, true},
        {"empty.txt", "", true},
        {"report.txt", nullptr, true},
        {"to-report", nullptr, true},
        {"lf.txt", "\"# Offset File1 File2 File3\"\n1,0,0,5,6\n", true},
        {"header-only.txt", "\"# Offset File1 File2\"", true},
        {"one-file.txt", "\"# Offset File1\"\r\n", true},
        {"fifo", nullptr, true},
        {"folder", nullptr, true},
        {"save.sav", nullptr, false},
        {"to-save", nullptr, false},
        {"notes.txt", "# Offset File1 File2\r\n", false},
        {"crlf-inside.txt", "\"# Offset File1\r File2\"\r\n", false},
        {"newline.txt", "\n", false},
        {"long-line.txt", nullptr, false},
    };
    // This begins with a full header, yet its first line runs on for 70000 spaces, so a matching
    // start is not enough.
    dir.write("long-line.txt", header + std::string(70000, ' '));
    for (const auto& c : cases) {
        if (c.text != nullptr) {
            dir.write(c.name, c.text);
        }
        EXPECT_EQ(MayReplaceWithoutAsking(dir.file(c.name)), c.replace) << c.name;
    }
    for (const std::string device : {"/dev/null", "/dev/full", "-"}) {
        EXPECT_TRUE(MayReplaceWithoutAsking(device)) << device;
    }
    // A file that cannot be read cannot be told from a save.
    if (::geteuid() != 0) {
        // Mode 0200 leaves the file writable but unreadable. Root can read it regardless, hence
        // the check of the user. This comes last because the table needs report.txt readable, also
        // through its link.
        ASSERT_EQ(::chmod(dir.file("report.txt").c_str(), 0200), 0);
        EXPECT_FALSE(MayReplaceWithoutAsking(dir.file("report.txt")));
    }
}
