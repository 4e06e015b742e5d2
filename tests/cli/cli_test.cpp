// marvek-scan run as a program: exit status, messages and the report.

#include "app_info.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

// Runs the scanner as a separate process and compares its exit status, its printed text and its
// report file with what each case expects. Scan builds one quoted shell command and returns the
// status together with both output streams; CheckRun calls it and also controls the report before
// the run and inspects it afterwards. The tests make their inputs in a TempDir of their own and
// mostly walk a table of cases. The rows of a table share one report path, so that file has to be
// reset before a row runs.
struct ScanRun {
    // The exit status, or -1 when the shell could not be started or did not exit normally. A
    // program killed by a signal can also show as a status above 128, when the shell stays alive
    // to report it.
    int status;
    std::string output;  // standard output and standard error together
};

// Wraps an argument in single quotes, inside which the shell expands nothing. A single quote
// cannot stand between them, so each one closes the quotes, adds an escaped quote and opens them
// again: a'b becomes 'a'\''b'. An empty string becomes '' and still reaches the program as an
// argument of its own, which the case of --zero with an empty value depends on.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Blocks until the program has ended. Each argument goes through Quote, so blanks, stars and
// non-ASCII bytes arrive unchanged although popen hands the command to a shell.
ScanRun Scan(const std::vector<std::string>& args)
{
    std::string command = Quote(MARVEK_SCAN_PATH);
    for (const auto& a : args) {
        command += ' ';
        command += Quote(a);
    }
    // Standard error joins standard output in the one pipe that popen offers, so messages and the
    // count of matches land in the same string. Standard input is /dev/null, so a run can neither
    // wait for a terminal nor take input meant for the test program.
    command += " 2>&1 </dev/null";
    // An exit status lies between 0 and 255, so -1 cannot be mistaken for one when popen fails and
    // this value is returned as it is.
    ScanRun run{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t got;
    // The pipe is emptied before pclose. A program that prints more than a pipe holds would block
    // until someone reads, and closing early could end it with SIGPIPE. The append uses the count
    // from fread, not a terminator, so zero bytes in the output are kept.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), got);
    }
    const int raw = ::pclose(pipe);
    // pclose gives a wait status, not an exit status, so it has to be taken apart first. Its own
    // failure value of -1 does not count as a normal exit on Linux and ends up as -1 here too.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// An earlier report, there before a run that must leave it as it was.
constexpr const char* Kept = "\"# Offset File1 File2\"\r\n1,0,1,2\r\n";

// Runs marvek-scan and checks its exit status, what it printed (a part of
// it; all of it must be the count of matches when the run succeeded and
// nothing else is expected) and the report afterwards: `reportText`, or no
// report at all when that is empty. With `keepsReport`, a report is there
// before the run and must be left as it was.
void CheckRun(const std::vector<std::string>& args, int status, const std::string& output, const std::string& report,
              const std::string& reportText, bool keepsReport = false)
{
    std::string label;
    for (const auto& a : args) {
        label += a + " ";
    }
    // The trace is printed with each failure until CheckRun returns. It is what tells the rows of
    // a table apart, since they all fail at the same source lines.
    SCOPED_TRACE(label);
    // The rows of a table share one report path, so a report left by the row before would upset
    // the existence check below. The result is ignored because the file is often not there.
    std::remove(report.c_str());
    if (keepsReport) {
        std::FILE* file = std::fopen(report.c_str(), "wb");
        // ASSERT_NE returns from CheckRun alone, which is why the function is void. The caller
        // goes on with its next row.
        ASSERT_NE(file, nullptr);
        std::fputs(Kept, file);
        std::fclose(file);
    }
    const ScanRun run = Scan(args);
    EXPECT_EQ(run.status, status) << run.output;
    // An empty `output` is found at position 0 of any string, so this check passes for it. The
    // block below then compares the whole text for runs that succeed.
    EXPECT_NE(run.output.find(output), std::string::npos) << run.output;
    if (status == 0 && output.empty()) {
        // Each report line ends in a newline and the first line is the header, so the newlines
        // less one are the matches: a header and two rows hold three newlines, which gives 2. A
        // row with status 0 and no expected output therefore has to supply its reportText, or the
        // count would be -1.
        const auto matches = std::count(reportText.begin(), reportText.end(), '\n') - 1;
        EXPECT_EQ(run.output, "marvek-scan: " + std::to_string(matches) + (matches == 1 ? " match" : " matches") +
                                  " written to \"" + report + "\"\n");
    }
    if (keepsReport) {
        // The whole text is compared, so a report rewritten with the same length would show as
        // well. The return skips the checks below, which would take the empty reportText of such a
        // row to mean that no file may exist.
        EXPECT_EQ(TempDir::read(report), Kept);
        return;
    }
    // This works in both directions: a missing report fails where rows are expected, and a report
    // that appears fails where none may be written.
    EXPECT_EQ(TempDir::exists(report), !reportText.empty());
    if (!reportText.empty()) {
        EXPECT_EQ(TempDir::read(report), reportText);
    }
}

} // namespace

TEST(MarvekScan, ExitStatusAndMessages)
{
    TempDir dir;
    // The two files differ at offset 0 (0 and 5) and offset 1 (7 and 0), while offset 2 is 0 in
    // both. A search for 0 in File 1 but not in File 2 thus finds offset 0 alone, and with
    // --zero-file 2 offset 1 alone. The last two bytes, 0x34 and 0x12, read as one little-endian
    // value give 0x1234, which is 4660 at offset 3.
    const std::string one = dir.write("one.sav", std::vector<std::uint8_t>{0, 7, 0, 0x34, 0x12});
    const std::string two = dir.write("two.sav", std::vector<std::uint8_t>{5, 0, 0, 0x34, 0x12});
    const std::string report = dir.file("out.txt");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;  // a part of what it prints
        // Empty when the run must leave no file at the shared report path, also for the rows that
        // name another REPORT or none.
        std::string reportText;
    };
    const std::string header = "\"# Offset File1 File2\"\r\n";
    // Status 0 goes with matches, 1 with none and 2 with a refused command line or a file that
    // cannot be used. The calls to dir.write inside the table run while it is built, so short.sav
    // is there before the first scan. That file holds the single byte 1 and the offsets past its
    // end count as 0, hence the rows 3,3,52,0 and 4,4,18,0 for the bytes 0x34 and 0x12.
    const std::vector<Case> cases = {
        {{"--difference", one, two, report}, 0, "", header + "1,0,0,5\r\n2,1,7,0\r\n"},
        {{"--threads", "2", "--difference", one, two, report}, 0, "", header + "1,0,0,5\r\n2,1,7,0\r\n"},
        {{"--threads", "9", "--difference", one, two, report}, 2, "--threads must be a count from 1 to 8", ""},
        {{"--zero", "0", one, two, report}, 0, "", header + "1,0,0,5\r\n"},
        {{"--zero", "0", "--zero-file", "2", one, two, report}, 0, "", header + "1,1,7,0\r\n"},
        {{"--width", "2", "--exact", "4660", "4660", one, two, report}, 0, "", header + "1,3,4660,4660\r\n"},
        {{"--width=2", "--exact", "1", "2", one, two, report}, 1, "", ""},
        {{"--difference", one, one, report}, 1, "", ""},
        {{"--zero", "300", one, two, report}, 2, "300 does not fit in 1 byte, try --width 2", ""},
        {{"--exact", "1", "257", one, two, report}, 2, "257 does not fit in 1 byte, try --width 2", ""},
        {{"--zero", "", one, two, report}, 2, "--zero: \"\" is not a number", ""},
        {{"--difference", one, dir.file("typo.sav"), report}, 2, "File 2 \"" + dir.file("typo.sav") + "\"", ""},
        {{"--difference", one, two, one}, 2, "is File 1 itself", ""},
        {{"--difference", one, two, "/dev/full"}, 2, "No space left on device", ""},
        {{"--width", "5", "--difference", one, two, report}, 2, "width must be 1, 2, 3, 4 or 8", ""},
        {{"--zero", "1", "--difference", one, two, report}, 2, "exactly one of", ""},
        {{"--difference", one, two}, 2, "FILE1, FILE2 and REPORT", ""},
        {{"--bogus", one, two, report}, 2, "unknown option --bogus", ""},
        {{"--difference", one, dir.write("short.sav", "\x01"), report}, 0, "warning: File 2", header + "1,0,0,1\r\n2,1,7,0\r\n3,3,52,0\r\n4,4,18,0\r\n"},
        {{"--version"}, 0, std::string("marvek-scan ") + AppInfo::Version + "\n", ""},
        {{"--help"}, 0, "Usage: marvek-scan", ""},
    };
    // No row keeps an earlier report here, so each starts without one and a refused row shows that
    // none was made. Giving File 1 as REPORT must leave its bytes alone, because a later row reads
    // that file again.
    for (const auto& c : cases) {
        CheckRun(c.args, c.status, c.output, report, c.reportText);
    }
    // A mistyped input name never leaves an empty file behind.
    EXPECT_FALSE(TempDir::exists(dir.file("typo.sav")));
}

TEST(MarvekScan, HelpFitsAnEightyColumnTerminal)
{
    const ScanRun run = Scan({"--help"});
    // Stops the test here when the run failed, as the line checks below would only measure an
    // error message.
    ASSERT_EQ(run.status, 0);
    std::size_t lines = 0;
    std::size_t at = 0;
    while (at < run.output.size()) {
        // A last line without a newline makes find return npos, which min turns into the size of
        // the text. `at` then becomes the size plus one and the loop ends. With a final newline it
        // becomes the size itself, so no empty extra line is counted.
        const std::size_t end = std::min(run.output.find('\n', at), run.output.size());
        const std::string line = run.output.substr(at, end - at);
        // The size counts bytes, which equals columns only as long as the help is plain ASCII.
        EXPECT_LE(line.size(), 80u) << line;
        ++lines;
        at = end + 1;
    }
    // Every option is still there, each description on its own lines.
    EXPECT_GT(lines, 60u);
    // Pins the layout of one option: its description starts on the following line, indented. A
    // change of the indent or of these first words has to be made here too.
    EXPECT_NE(run.output.find("      --changed-by-at-least N\n                           matches where"), std::string::npos);
}

TEST(MarvekScan, PathsWithBlanksNonAsciiLettersAndGreatLength)
{
    TempDir dir;
    // Folders nested to a report path just below the 4096 bytes allowed.
    std::string deep = dir.path();
    // mkdir makes only the last folder of a path, so the tree grows one level per pass. Names stop
    // at 200 bytes because common file systems allow 255 for one name. The last name is shortened
    // so that the path ends at 4050 bytes; with "/r.txt" added that is 4056, still below the
    // limit.
    while (deep.size() < 4050) {
        deep += '/';
        deep += std::string(std::min<std::size_t>(200, 4050 - deep.size()), 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    struct Case {
        std::string one, two, report;
    };
    // The first row spells its UTF-8 bytes as hex escapes. Such an escape runs on while hex digits
    // follow, so it matters that the next letters, as in "\xA4t" and "\xA9s", are not among a to
    // f. The second row cuts the folder and its slash off again, because dir.write and dir.file
    // are given names relative to that folder.
    const std::vector<Case> cases = {
        {"Sp\xC3\xA4ter Stand 1.sav", "\xE3\x82\xBB\xE3\x83\xBC\xE3\x83\x96 2.sav", "r\xC3\xA9sultat 1.txt"},
        {deep.substr(dir.path().size() + 1) + "/a 1", deep.substr(dir.path().size() + 1) + "/b",
         deep.substr(dir.path().size() + 1) + "/r.txt"},
    };
    for (const auto& c : cases) {
        const std::string one = dir.write(c.one, std::vector<std::uint8_t>{1, 2});
        const std::string two = dir.write(c.two, std::vector<std::uint8_t>{1, 3});
        const std::string report = dir.file(c.report);
        // Traces the length rather than the path, which would fill the log with some 4,000 letters
        // and still identifies the row.
        SCOPED_TRACE(report.size());
        const ScanRun run = Scan({"--difference", one, two, report});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(TempDir::read(report), "\"# Offset File1 File2\"\r\n1,1,2,3\r\n");
    }
}

TEST(MarvekScan, ManyFilesValueTypesAndNarrowing)
{
    // Four states of one value: 50, 45, 40, then 60 after a potion, at
    // offset 0; a 16-bit big-endian counter at 2 that goes up by 3 each
    // time; a signed byte at 4 that drops below zero.
    TempDir dir;
    // Read by column, offsets 1 and 5 stay at 9 and 7 in all four states, and so does the 0x01 at
    // offset 2. Offset 3 rises from 0 by 3 each time. Offset 4 holds 2, 1, 0xFF and 0xFE, which
    // falls steadily only as signed bytes (2, 1, -1, -2); unsigned it jumps from 1 to 255.
    const std::vector<std::string> states = {
        dir.write("s1.sav", std::vector<std::uint8_t>{50, 9, 0x01, 0x00, 2, 7}),
        dir.write("s2.sav", std::vector<std::uint8_t>{45, 9, 0x01, 0x03, 1, 7}),
        dir.write("s3.sav", std::vector<std::uint8_t>{40, 9, 0x01, 0x06, 0xFF, 7}),
        dir.write("s4.sav", std::vector<std::uint8_t>{60, 9, 0x01, 0x09, 0xFE, 7}),
    };
    const std::string report = dir.file("out.txt");
    const std::string earlier = dir.file("earlier.txt");
    // Appends the chosen states and the report after the options. The numbers count from 1 like
    // File 1 in the messages, hence k - 1. Their order is the order on the command line, so {3, 1}
    // compares the third state with the first.
    auto with = [&](std::vector<std::string> args, std::initializer_list<int> files) {
        for (int k : files) {
            args.push_back(states[static_cast<std::size_t>(k - 1)]);
        }
        args.push_back(report);
        return args;
    };
    auto writeEarlier = [&](const std::string& text) { return dir.write("earlier.txt", text); };
    struct Case {
        std::vector<std::string> args;
        std::string earlierText;  // written to earlier.txt first when not empty
        int status;
        std::string output;       // a part of what it prints; all of it when the status is 0 and this is empty
        std::string reportText;   // empty: REPORT must not exist afterwards
    };
    const std::string h3 = "\"# Offset File1 File2 File3\"\r\n";
    const std::string h4 = "\"# Offset File1 File2 File3 File4\"\r\n";
    const std::string h2 = "\"# Offset File1 File2\"\r\n";
    // The true difference report of states 1 and 2, with offsets 0, 3 and 4. A narrowed scan may
    // report nothing outside these three, whatever else would match.
    const std::string listed = h2 + "1,0,50,45\r\n2,3,0,3\r\n3,4,2,1\r\n";
    // With --width 2 the window at offset 2 gives 0x0100, 0x0103 and so on in big-endian order, a
    // step of 3. In little-endian order it gives 0x0001 and 0x0301, that is 1 and 769, a step of
    // 0x300. The end of a range is exclusive: 1:0x4 leaves out offset 4 although it differs, and
    // 4:4 is empty. In the row with the warning, offsets 6 and 900 lie past the 6-byte files,
    // which makes the two that are counted.
    const std::vector<Case> cases = {
        {with({"--decreased"}, {1, 2, 3}), "", 0, "", h3 + "1,0,50,45,40\r\n"},
        {with({"--signed", "--decreased"}, {1, 2, 3, 4}), "", 0, "", h4 + "1,4,2,1,-1,-2\r\n"},
        {with({"--unchanged"}, {1, 2, 3, 4}), "", 0, "", h4 + "1,1,9,9,9,9\r\n2,2,1,1,1,1\r\n3,5,7,7,7,7\r\n"},
        {with({"--increased"}, {3, 4}), "", 0, "", h2 + "1,0,40,60\r\n2,3,6,9\r\n"},
        {with({"--width", "2", "--big-endian", "--increased-by", "3"}, {1, 2, 3, 4}), "", 0, "",
         h4 + "1,2,256,259,262,265\r\n"},
        {with({"--width", "2", "--increased-by", "0x300"}, {1, 2, 3, 4}), "", 0, "", h4 + "1,2,1,769,1537,2305\r\n"},
        {with({"--decreased-by", "5"}, {1, 2, 3}), "", 0, "", h3 + "1,0,50,45,40\r\n"},
        {with({"--values", "50,45,40,60"}, {1, 2, 3, 4}), "", 0, "", h4 + "1,0,50,45,40,60\r\n"},
        {with({"--signed", "--values", "*,1,-1,*"}, {1, 2, 3, 4}), "", 0, "", h4 + "1,4,2,1,-1,-2\r\n"},
        {with({"--signed", "--zero", "-1"}, {3, 1}), "", 0, "", h2 + "1,4,-1,2\r\n"},
        {with({"--difference", "--align", "2"}, {1, 2}), "", 0, "", h2 + "1,0,50,45\r\n2,4,2,1\r\n"},
        {with({"--difference", "--range", "1:0x4"}, {1, 2}), "", 0, "", h2 + "1,3,0,3\r\n"},
        {with({"--unchanged", "--range", "0:2"}, {1, 2, 3}), "", 0, "", h3 + "1,1,9,9,9\r\n"},
        // Narrowing: only the listed offsets, numbered from 1, with CR LF or
        // LF line ends; listed offsets past the last window are skipped with
        // a warning that counts them.
        {with({"--within", earlier, "--signed", "--decreased"}, {1, 2, 3}), listed, 0, "", h3 + "1,0,50,45,40\r\n2,4,2,1,-1\r\n"},
        {with({"--within", earlier, "--difference"}, {3, 4}), "\"# Offset File1 File2\"\n1,1,9,9\n2,3,0,3\n", 0, "",
         h2 + "1,3,6,9\r\n"},
        {with({"--within", earlier, "--difference"}, {3, 4}), listed + "4,6,0,0\r\n5,900,0,0\r\n", 0,
         "warning: 2 listed offsets lie past the last window of File 1 and were skipped", h2 + "1,0,40,60\r\n2,3,6,9\r\n3,4,255,254\r\n"},
        {with({"--within", earlier, "--unchanged"}, {1, 2}), listed, 1, "No match: \"" + report + "\" was left as it was", ""},
        // Bad input: exit 2, and the report is not written.
        {with({"--values", "50,45"}, {1, 2, 3}), "", 2, "--values lists 2 values for 3 files", ""},
        {with({"--values", "50,x,1"}, {1, 2, 3}), "", 2, "\"x\" is not a number or *", ""},
        {with({"--values", "50,256"}, {1, 2}), "", 2, "a value must be from 0 to 255 for an unsigned 1-byte value", ""},
        {with({"--signed", "--values", "50,128"}, {1, 2}), "", 2, "from -128 to 127 for a signed 1-byte value", ""},
        {with({"--increased-by", "0"}, {1, 2}), "", 2, "--increased-by must be from 1 to 255", ""},
        {with({"--width", "2", "--decreased-by", "65536"}, {1, 2}), "", 2, "--decreased-by must be from 1 to 65535", ""},
        {with({"--signed", "--zero", "128"}, {1, 2}), "", 2, "--zero must be from -128 to 127", ""},
        {with({"--signed", "--width", "2", "--exact", "1", "-32769"}, {1, 2}), "", 2, "--exact must be from -32768 to 32767", ""},
        {with({"--difference"}, {1}), "", 2, "FILE1, FILE2 and REPORT", ""},
        {with({"--zero", "1"}, {1, 2, 3}), "", 2, "--zero compares two files, not 3", ""},
        {with({"--exact", "1", "2"}, {1, 2, 3}), "", 2, "--exact compares two files, not 3", ""},
        {with({"--align", "3", "--difference"}, {1, 2}), "", 2, "--align must be 1, 2, 4 or 8", ""},
        {with({"--range", "4:4", "--difference"}, {1, 2}), "", 2, "is empty", ""},
        {with({"--range", "9:2", "--difference"}, {1, 2}), "", 2, "is empty", ""},
        {with({"--range", "a:9", "--difference"}, {1, 2}), "", 2, "--range must be START:END", ""},
        {with({"--range", "12", "--difference"}, {1, 2}), "", 2, "--range must be START:END", ""},
        {with({"--within", dir.file("none.txt"), "--difference"}, {1, 2}), "", 2, "Cannot read the earlier report", ""},
        {with({"--within", earlier, "--difference"}, {1, 2}), "# Offset File1 File2\r\n1,0,1,2\r\n", 2,
         "is not a report of this tool", ""},
        {with({"--within", earlier, "--difference"}, {1, 2}), h2 + "1,0,1,2\r\n2,x,1,2\r\n", 2, "line 3 does not parse", ""},
        {with({"--within", earlier, "--difference"}, {1, 2}), h2 + "1,0,1\r\n", 2, "line 2 does not parse", ""},
        {with({"--within", earlier, "--difference"}, {1, 2}), h2 + "1,3,1,2\r\n2,3,1,2\r\n", 2,
         "line 3: the offset 3 does not follow 3", ""},
        {with({"--within", earlier, "--difference"}, {1, 2}), h2 + std::string(70000, '7') + "\r\n", 2,
         "has a line longer than 64 KiB at line 2", ""},
    };
    for (const auto& c : cases) {
        // An empty text leaves the earlier.txt of a previous row in place. That does no harm,
        // since each row that passes this path to --within brings its own text, and the row for an
        // unreadable report names a file that is never written.
        if (!c.earlierText.empty()) {
            writeEarlier(c.earlierText);
        }
        // A refused run leaves an existing report as it was.
        CheckRun(c.args, c.status, c.output, report, c.reportText, c.status == 2);
    }
}

TEST(MarvekScan, NarrowsInPlace)
{
    // A report of several MiB, so that its lines cross the reader's blocks,
    // narrowed with itself as EARLIER and REPORT: the result is the full
    // scan's report reduced to the listed offsets, and with no match the
    // report stays as it was.
    TempDir dir;
    // Each offset differs between a and b, because b adds 1, 2 or 3 to a, so the first report
    // lists all 300,000 offsets. From b to c the value rises by 1 except at multiples of 5, where
    // it stays, and where 255 wraps to 0.
    std::vector<std::uint8_t> a(300000), b(300000), c(300000);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<std::uint8_t>(i * 7);
        b[i] = static_cast<std::uint8_t>(a[i] + 1 + i % 3);
        c[i] = static_cast<std::uint8_t>(b[i] + (i % 5 == 0 ? 0 : 1));
    }
    const std::string one = dir.write("a", a), two = dir.write("b", b), three = dir.write("c", c);
    const std::string report = dir.file("hunt.txt");
    const std::string full = dir.file("full.txt");
    ASSERT_EQ(Scan({"--difference", one, two, report}).status, 0);
    // Guards the purpose of the test: a smaller report might fit into too few blocks. 300,000 rows
    // pass 4 MiB as soon as they average 14 bytes, which their offsets and numbers exceed.
    ASSERT_GT(TempDir::read(report).size(), std::size_t{4} << 20);
    // The same path is read as the list of offsets and replaced as REPORT. Writing over it before
    // the list has been read to its end would lose offsets, and the comparison with the full scan
    // would show that.
    const ScanRun narrowed = Scan({"--within", report, "--increased", two, three, report});
    ASSERT_EQ(narrowed.status, 0) << narrowed.output;
    ASSERT_EQ(Scan({"--increased", two, three, full}).status, 0);
    // The two are equal to the byte, row numbers included, because the first report listed each
    // offset: narrowing by it removes nothing from what a full scan finds.
    EXPECT_EQ(TempDir::read(report), TempDir::read(full));

    const std::string before = TempDir::read(report);
    // After the narrowing the report lists only offsets that rose from b to c. The unchanged ones,
    // such as the multiples of 5, are no longer in it, so this scan finds nothing and ends with 1.
    const ScanRun none = Scan({"--within", report, "--unchanged", two, three, report});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("was left as it was"), std::string::npos) << none.output;
    EXPECT_EQ(TempDir::read(report), before);
}

TEST(MarvekScan, PackedStatesAreDecodedFirst)
{
    // Two states that differ at two offsets, packed in different ways: the
    // report is that of the raw pair, and standard error names what each
    // file was read as.
    TempDir dir;
    // Runs of 200 zeros, each followed by 51 changing bytes, so that the packers have something to
    // shrink.
    std::vector<std::uint8_t> a(70000), b;
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<std::uint8_t>(i % 251 < 200 ? 0 : i * 13);
    }
    b = a;
    // Offset 1000 is not in a run of zeros: 1000 % 251 is 247, so a holds 13,000 modulo 256, which
    // is 200, and 7 differs from it. Offset 65000 differs by the added 1. The raw report thus has
    // exactly two rows.
    b[1000] = 7;
    b[65000] = static_cast<std::uint8_t>(a[65000] + 1);
    const std::string rawA = dir.write("a.sav", a), rawB = dir.write("b.sav", b);
    // Feeds the raw file through standard input and takes the result from standard output.
    // EXPECT_EQ is used because the ASSERT macros cannot stand in a lambda that returns a value.
    auto pack = [&](const std::string& command, const std::string& in, const std::string& out) {
        EXPECT_EQ(std::system((command + " < '" + in + "' > '" + dir.file(out) + "'").c_str()), 0);
        return dir.file(out);
    };
    const std::string gzA = pack("gzip -c", rawA, "a.gz"), zstB = pack("zstd -qc", rawB, "b.zst");
    const std::string zipA = dir.file("a.zip"), zipBoth = dir.file("both.zip");
    // The cd makes zip store the bare names a.sav and b.sav, which the messages and --member refer
    // to.
    ASSERT_EQ(std::system(("cd '" + dir.path() + "' && zip -q a.zip a.sav && zip -q both.zip a.sav b.sav").c_str()), 0);
    const std::string report = dir.file("out.txt");
    const std::string raw = dir.file("raw.txt");
    ASSERT_EQ(Scan({"--difference", rawA, rawB, raw}).status, 0);
    const std::string expected = TempDir::read(raw);
    // The first 200 bytes keep the gzip header, so the file is still recognised, but the packed
    // data breaks off. The size check at the end of the test also proves that the archive was
    // longer than that.
    const std::string damaged = dir.write("damaged.gz", TempDir::read(gzA).substr(0, 200));

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string output;
        bool sameAsRaw;
    };
    // In the rows that succeed the report must equal that of the raw pair, however the files were
    // packed. The limit of 64K is 65,536 bytes, just under the 70,000 that each state decodes to.
    const std::vector<Case> cases = {
        {{"--difference", gzA, zstB, report}, 0,
         "marvek-scan: File 1: gzip, 70,000 bytes decoded; File 2: zstd, 70,000 bytes decoded\n", true},
        {{"--difference", zipA, rawB, report}, 0, "File 1: zip member a.sav (deflate), 70,000 bytes decoded; File 2: as it is", true},
        {{"--member", "a.sav", "--difference", zipBoth, zstB, report}, 0, "File 1: zip member a.sav", true},
        {{"--difference", zipBoth, zstB, report}, 2,
         "the zip archive holds several members: a.sav (70000 bytes), b.sav (70000 bytes); choose one with --member NAME", false},
        {{"--member", "c.sav", "--difference", zipBoth, zstB, report}, 2, "a.sav", false},
        {{"--difference", damaged, rawB, report}, 2, "Cannot decode File 1 \"" + damaged + "\"", false},
        {{"--difference", damaged, rawB, report}, 2, "--raw compares the files as they are", false},
        {{"--decoded-limit", "64K", "--difference", gzA, zstB, report}, 2,
         "exceeds the limit of 64 KiB; --decoded-limit SIZE raises the limit, --raw compares the files as they are", false},
        {{"--decoded-limit", "0", "--difference", gzA, zstB, report}, 2, "--decoded-limit must be a size", false},
        {{"--decoded-limit", "9X", "--difference", gzA, zstB, report}, 2, "--decoded-limit must be a size", false},
    };
    for (const auto& c : cases) {
        // The refused rows start with an earlier report in place and must leave it alone; the
        // others start with none.
        CheckRun(c.args, c.status, c.output, report, c.sameAsRaw ? expected : "", c.status == 2);
    }
    // Without decoding the packed files are compared byte for byte.
    const ScanRun packed = Scan({"--raw", "--difference", gzA, zstB, report});
    EXPECT_EQ(packed.status, 0);
    EXPECT_EQ(packed.output.find("decoded"), std::string::npos) << packed.output;
    // The packed bytes themselves are compared here. A gzip file starts with 1F 8B and a zstd
    // frame with 28 B5, so matches appear at once and the report cannot be that of the decoded
    // pair.
    EXPECT_NE(TempDir::read(report), expected);
    // The inputs are as they were.
    EXPECT_EQ(TempDir::read(rawA), std::string(a.begin(), a.end()));
    EXPECT_EQ(TempDir::read(damaged).size(), 200u);
}

TEST(MarvekScan, FloatsBcdAndEightByteValues)
{
    // Three states of 14 bytes: a little-endian binary32 at 0 (a speed), a
    // big-endian 2-byte BCD score at 4 and a little-endian 8-byte counter
    // at 6 that nears the top of its range.
    TempDir dir;
    // memcpy stores the float and the counter in the byte order of the machine, so the expected
    // rows hold on a little-endian one. The BCD value is written high byte first by hand: 0x0990
    // becomes the bytes 09 90, which read as 990.
    auto state = [&](const char* name, float speed, std::uint16_t bcd, std::uint64_t counter) {
        std::vector<std::uint8_t> bytes(14);
        std::memcpy(bytes.data(), &speed, 4);
        bytes[4] = static_cast<std::uint8_t>(bcd >> 8);
        bytes[5] = static_cast<std::uint8_t>(bcd);
        std::memcpy(bytes.data() + 6, &counter, 8);
        return dir.write(name, bytes);
    };
    // From 0x0990 to 0x1000 is a step of 10 in BCD but of 1,648 as plain binary, so a wrong
    // reading would show. The counters lie 16, 8 and 1 below 2 to the 64th; as signed values they
    // are -16, -8 and -1, with steps of 8 and 7. The -0 checks that the sign of a zero is printed
    // and that it lies between -1 and 2.
    const std::vector<std::string> states = {
        state("s1.sav", 1.5f, 0x0990, 0xFFFFFFFFFFFFFFF0),
        state("s2.sav", 1.75f, 0x1000, 0xFFFFFFFFFFFFFFF8),
        state("s3.sav", -0.0f, 0x1000, 0xFFFFFFFFFFFFFFFF),
    };
    const std::string report = dir.file("out.txt");
    auto with = [&](std::vector<std::string> args, std::initializer_list<int> files) {
        for (int k : files) {
            args.push_back(states[static_cast<std::size_t>(k - 1)]);
        }
        args.push_back(report);
        return args;
    };
    const std::string h2 = "\"# Offset File1 File2\"\r\n";
    const std::string h3 = "\"# Offset File1 File2 File3\"\r\n";
    struct Case {
        std::vector<std::string> args;
        std::string reportText;
    };
    // A range limits where a value starts, not where it ends: 6:7 allows the one 8-byte value at
    // offset 6. The tolerance of 0.25 equals the step from 1.5 to 1.75 exactly, so the bound is
    // inclusive. The scores 990, 1000, 1000 do not rise at the last step, so --increased fails,
    // yet with --compare-with first both later files are above 990.
    const std::vector<Case> cases = {
        {with({"--float", "--align", "2", "--range", "0:1", "--increased"}, {1, 2}), h2 + "1,0,1.5,1.75\r\n"},
        {with({"--float", "--range", "0:1", "--values", "1.5,1.75,-0"}, {1, 2, 3}), h3 + "1,0,1.5,1.75,-0\r\n"},
        {with({"--float", "--range", "0:1", "--exact", "1.5", "1.75"}, {1, 2}), h2 + "1,0,1.5,1.75\r\n"},
        {with({"--float", "--range", "0:1", "--unchanged", "--tolerance", "0.25"}, {1, 2}), h2 + "1,0,1.5,1.75\r\n"},
        {with({"--float", "--range", "0:1", "--between", "-1:2"}, {1, 2, 3}), h3 + "1,0,1.5,1.75,-0\r\n"},
        {with({"--float", "--range", "0:1", "--below", "1.6"}, {1, 2}), ""},
        {with({"--bcd", "--width", "2", "--big-endian", "--range", "4:5", "--increased-by", "10"}, {1, 2}),
         h2 + "1,4,990,1000\r\n"},
        {with({"--bcd", "--width", "2", "--big-endian", "--range", "4:5", "--not-decreased"}, {1, 2, 3}),
         h3 + "1,4,990,1000,1000\r\n"},
        {with({"--bcd", "--width", "2", "--big-endian", "--range", "4:5", "--increased"}, {1, 2, 3}), ""},
        {with({"--bcd", "--width", "2", "--big-endian", "--range", "4:5", "--changed-by", "10"}, {2, 1}),
         h2 + "1,4,1000,990\r\n"},
        {with({"--bcd", "--width", "2", "--big-endian", "--range", "4:5", "--changed-by", "10"}, {1, 2, 3}), ""},
        {with({"--bcd", "--width", "2", "--big-endian", "--range", "4:5", "--increased", "--compare-with", "first"},
              {1, 2, 3}),
         h3 + "1,4,990,1000,1000\r\n"},
        {with({"--width", "8", "--range", "6:7", "--increased"}, {1, 2, 3}),
         h3 + "1,6,18446744073709551600,18446744073709551608,18446744073709551615\r\n"},
        {with({"--width", "8", "--signed", "--range", "6:7", "--changed-by-at-least", "7"}, {1, 2, 3}),
         h3 + "1,6,-16,-8,-1\r\n"},
        {with({"--width", "8", "--range", "6:7", "--above", "18446744073709551599"}, {1, 2, 3}),
         h3 + "1,6,18446744073709551600,18446744073709551608,18446744073709551615\r\n"},
    };
    for (const auto& c : cases) {
        // An empty reportText stands for a scan without a match: status 1 and the "No match" line.
        // Otherwise the empty output makes CheckRun compare the full line with the count.
        CheckRun(c.args, c.reportText.empty() ? 1 : 0, c.reportText.empty() ? "No match" : "", report, c.reportText);
    }
}

TEST(MarvekScan, RefusesValuesAndOptionsThatDoNotGoTogether)
{
    // Exit 2 and one line naming the value and the reason; the earlier
    // report stays as it was.
    TempDir dir;
    // The files differ only in their last byte, so a plain --difference would match if a bad
    // combination of options were let through.
    const std::string one = dir.write("one.sav", std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
    const std::string two = dir.write("two.sav", std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 9});
    const std::string report = dir.file("out.txt");
    struct Case {
        std::vector<std::string> args;
        // The message without the program name in front and the newline at its end, which the loop
        // adds.
        std::string line;
    };
    // The limits follow from the formats. One unsigned byte ends at 255, so 300 needs two; two BCD
    // bytes hold four digits and end at 9999; 1e40 is above the largest binary32, and 1e-400 is
    // below the smallest binary64 above 0.
    const std::vector<Case> cases = {
        {{"--values", "300,1"}, "--values: 300 is out of range: a value must be from 0 to 255 for an unsigned 1-byte "
                                "value; 300 does not fit in 1 byte, try --width 2"},
        {{"--float", "--zero", "1e40"}, "--zero: 1e40 does not fit a 4-byte float: its largest value is 3.4028235e+38"},
        {{"--float", "--width", "8", "--below", "1e-400"},
         "--below: 1e-400 is too small for an 8-byte float: its smallest value above 0 is 5e-324"},
        {{"--bcd", "--values", "12a,1"}, "--values: \"12a\" is not BCD: BCD holds decimal digits only"},
        {{"--bcd", "--width", "2", "--zero", "10000"},
         "--zero: 10000 is out of range: a value must be from 0 to 9999 for a 2-byte BCD value"},
        {{"--float", "--width", "2", "--difference"}, "--float needs --width 4 or 8, not 2: a float is 4 or 8 bytes"},
        {{"--bcd", "--signed", "--difference"}, "--bcd and --signed do not go together: BCD holds no sign"},
        {{"--float", "--signed", "--difference"}, "--float and --signed do not go together: a float has a sign of its own"},
        {{"--bcd", "--width", "8", "--difference"}, "--bcd needs a width of 1 to 4, not 8: BCD values of 8 bytes are not read"},
        {{"--width", "6", "--difference"}, "the width must be 1, 2, 3, 4 or 8, not \"6\""},
        {{"--between", "9:3"}, "--between 9:3 is empty: LOW is above HIGH"},
        {{"--float", "--between", "2.5:-1"}, "--between 2.5:-1 is empty: LOW is above HIGH"},
        {{"--between", "3"}, "--between must be LOW:HIGH with two values, not \"3\""},
        {{"--changed-by-at-least", "-1"},
         "--changed-by-at-least must be from 0 to 255 for an unsigned 1-byte value, not \"-1\""},
        {{"--changed-by", "0"}, "--changed-by must be from 1 to 255 for an unsigned 1-byte value, not \"0\""},
        {{"--float", "--changed-by-at-least", "-0.5"},
         "--changed-by-at-least: \"-0.5\" is out of range: an amount must be a finite number of 0 or more"},
        {{"--float", "--tolerance", "-0.5", "--difference"},
         "--tolerance: \"-0.5\" is negative: a tolerance must be 0 or more"},
        {{"--tolerance", "1", "--difference"}, "--tolerance needs --float: only floats are compared within a tolerance"},
        {{"--float", "--values", "nan,1"}, "--values: nan is NaN, which never matches anything"},
        {{"--compare-with", "first", "--below", "3"},
         "--compare-with first applies to the methods that compare a file with the one before it, not to --below"},
        {{"--compare-with", "last", "--difference"}, "--compare-with takes first, not \"last\""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // The row is const, so a copy of its options takes the three paths at its end.
        args.insert(args.end(), {one, two, report});
        std::string label;
        for (const auto& a : args) {
            label += a + " ";
        }
        SCOPED_TRACE(label);
        // Written anew for each row, so that a report spoiled by one row does not make the next
        // ones fail as well.
        dir.write("out.txt", std::string(Kept));
        const ScanRun run = Scan(args);
        EXPECT_EQ(run.status, 2);
        // The whole output is compared, not a part of it: a second message or an added usage text
        // would fail the row.
        EXPECT_EQ(run.output, "marvek-scan: " + c.line + "\n");
        EXPECT_EQ(TempDir::read(report), Kept);
    }
}
