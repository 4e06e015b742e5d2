// marvek-scan run as a program: exit status, messages and the report.

#include "app_info.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

struct ScanRun {
    // The program's exit status, or -1 when no pipe could be opened or the command did not end by
    // exiting.
    int status;
    std::string output;  // standard output and standard error together
};

// Wraps an argument in single quotes for the shell. A quote inside closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

ScanRun Scan(const std::vector<std::string>& args)
{
    std::string command = Quote(MARVEK_SCAN_PATH);
    for (const auto& a : args) {
        command += ' ';
        command += Quote(a);
    }
    // popen passes on standard output alone, so standard error is joined to it. With /dev/null as
    // input, a read ends at once and does not wait for a terminal.
    command += " 2>&1 </dev/null";
    ScanRun run{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t got;
    // Reads to the end before pclose, because a program still writing to a closed pipe would be
    // stopped by SIGPIPE.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), got);
    }
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

} // namespace

TEST(MarvekScan, ExitStatusAndMessages)
{
    TempDir dir;
    // The files differ at offsets 0 and 1 and are both zero at offset 2. The last two bytes are
    // 0x1234 with the low byte first, which is the 4660 found at offset 3 with width 2.
    const std::string one = dir.write("one.sav", std::vector<std::uint8_t>{0, 7, 0, 0x34, 0x12});
    const std::string two = dir.write("two.sav", std::vector<std::uint8_t>{5, 0, 0, 0x34, 0x12});
    const std::string report = dir.file("out.txt");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;  // a part of what it prints
        // The whole report; empty means that no report may exist after the run.
        std::string reportText;
    };
    const std::string header = "\"# Offset File1 File2\"\r\n";
    // Status 0 goes with a finished search, 1 with one that found nothing, and 2 with a refusal or
    // failure. In the short.sav row the missing bytes count as 0, so offsets 3 and 4 are listed as
    // 52 and 18 against 0, while offset 2 is 0 in both and stays out.
    const std::vector<Case> cases = {
        {{"--difference", one, two, report}, 0, "", header + "1,0,0,5\r\n2,1,7,0\r\n"},
        {{"--zero", "0", one, two, report}, 0, "", header + "1,0,0,5\r\n"},
        {{"--zero", "0", "--zero-file", "2", one, two, report}, 0, "", header + "1,1,7,0\r\n"},
        {{"--width", "2", "--exact", "4660", "4660", one, two, report}, 0, "", header + "1,3,4660,4660\r\n"},
        {{"--width=2", "--exact", "1", "2", one, two, report}, 1, "", ""},
        {{"--difference", one, one, report}, 1, "", ""},
        {{"--zero", "300", one, two, report}, 2, "Raise byte level if you want a higher zero value", ""},
        {{"--exact", "1", "257", one, two, report}, 2, "Raise byte level if you want to search a higher value", ""},
        {{"--zero", "", one, two, report}, 2, "Choose value for zero", ""},
        {{"--difference", one, dir.file("typo.sav"), report}, 2, "File 2 \"" + dir.file("typo.sav") + "\"", ""},
        {{"--difference", one, two, one}, 2, "is File 1 itself", ""},
        {{"--difference", one, two, "/dev/full"}, 2, "No space left on device", ""},
        {{"--width", "5", "--difference", one, two, report}, 2, "width must be 1, 2, 3 or 4", ""},
        {{"--zero", "1", "--difference", one, two, report}, 2, "exactly one of", ""},
        {{"--difference", one, two}, 2, "FILE1, FILE2 and REPORT", ""},
        {{"--bogus", one, two, report}, 2, "unknown option --bogus", ""},
        {{"--difference", one, dir.write("short.sav", "\x01"), report}, 0, "warning: File 2", header + "1,0,0,1\r\n2,1,7,0\r\n3,3,52,0\r\n4,4,18,0\r\n"},
        {{"--version"}, 0, std::string("Version ") + AppInfo::Version + "\n", ""},
        {{"--help"}, 0, "Usage: marvek-scan", ""},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) {
            label += a + " ";
        }
        SCOPED_TRACE(label);
        // Without this, a report left by the row before would fail a row that expects none.
        std::remove(report.c_str());
        const ScanRun run = Scan(c.args);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
        // Finding an empty string succeeds in whatever was printed, so silence needs a check of
        // its own.
        if (c.status == 0 && c.output.empty()) {
            EXPECT_EQ(run.output, "");
        }
        EXPECT_EQ(TempDir::exists(report), !c.reportText.empty());
        if (!c.reportText.empty()) {
            EXPECT_EQ(TempDir::read(report), c.reportText);
        }
    }
    // A mistyped input name never leaves an empty file behind.
    EXPECT_FALSE(TempDir::exists(dir.file("typo.sav")));
}

TEST(MarvekScan, PathsWithBlanksNonAsciiLettersAndGreatLength)
{
    TempDir dir;
    // Folders nested to a report path just below the 4096 bytes allowed.
    std::string deep = dir.path();
    // Folder names stay at 200 bytes or less, under the usual limit of 255 for one name. The last
    // is shortened to end the path at 4050 bytes, and "/r.txt" then makes 4056.
    while (deep.size() < 4050) {
        deep += '/';
        deep += std::string(std::min<std::size_t>(200, 4050 - deep.size()), 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    struct Case {
        std::string one, two, report;
    };
    // The substr takes off the temporary folder and its slash, since TempDir is given names
    // relative to that folder.
    const std::vector<Case> cases = {
        {"Sp\xC3\xA4ter Stand 1.sav", "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96 2.sav", "r\xC3\xA9sultat 1.txt"},
        {deep.substr(dir.path().size() + 1) + "/a 1", deep.substr(dir.path().size() + 1) + "/b",
         deep.substr(dir.path().size() + 1) + "/r.txt"},
    };
    for (const auto& c : cases) {
        const std::string one = dir.write(c.one, std::vector<std::uint8_t>{1, 2});
        const std::string two = dir.write(c.two, std::vector<std::uint8_t>{1, 3});
        const std::string report = dir.file(c.report);
        // The length tells the rows apart without printing a path of some 4,000 bytes.
        SCOPED_TRACE(report.size());
        const ScanRun run = Scan({"--difference", one, two, report});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(TempDir::read(report), "\"# Offset File1 File2\"\r\n1,1,2,3\r\n");
    }
}
