// marvek-scan and inputs that are not what they seem: a File 1 that holds
// nothing to compare, files whose size is made up as they are read, and
// packed states that decode to more than the memory budget.

#include "scan_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

int Entries(const std::string& folder)
{
    int count = 0;
    if (DIR* entries = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(entries)) {
            count += std::string(entry->d_name) != "." && std::string(entry->d_name) != ".." ? 1 : 0;
        }
        ::closedir(entries);
    }
    return count;
}

// Sets an environment variable for the runs of one test, as it was after.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : Name(name)
    {
        if (const char* old = std::getenv(name)) {
            Old = old;
            Had = true;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (Had) {
            ::setenv(Name, Old.c_str(), 1);
        } else {
            ::unsetenv(Name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* Name;
    std::string Old;
    bool Had = false;
};

} // namespace

TEST(MarvekScanInputs, NothingToCompareIsSaidAndMadeUpSizesAreRefused)
{
    TempDir dir;
    const std::string empty = dir.write("empty", std::string());
    const std::string one = dir.write("one", std::string("a"));
    const std::string two = dir.write("two", std::string("abc"));
    const std::string report = dir.file("report.txt");
    const std::string proc = "/proc/self/status";
    const std::string madeUp = "the size it gives (0 bytes) is not what it holds, as for the files of /proc and "
                               "/sys; copy it to a regular file first";
    const std::string longer = "warning: File 2 \"" + two + "\" is longer than File 1: its last ";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> lines; // of standard error, each after "marvek-scan: "
    };
    const std::vector<Case> cases = {
        {"an empty File 1", {"--difference", empty, two, report}, 1,
         {"warning: File 1 \"" + empty + "\" holds no bytes; nothing was compared",
          longer + "3 bytes, past the end of File 1, were not compared",
          "No match: \"" + report + "\" was left as it was"}},
        {"a File 1 shorter than a value", {"-w", "2", "--difference", one, two, report}, 1,
         {"warning: File 1 \"" + one + "\" holds only 1 byte, fewer than one value of 2 bytes; nothing was compared",
          longer + "2 bytes, past the end of File 1, were not compared",
          "No match: \"" + report + "\" was left as it was"}},
        {"File 1 of /proc", {"--difference", proc, two, report}, 2,
         {"cannot open File 1 \"" + proc + "\": " + madeUp}},
        {"File 2 of /proc", {"--difference", two, proc, report}, 2,
         {"cannot open File 2 \"" + proc + "\": " + madeUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string errors;
        EXPECT_EQ(ScanProcess::run(c.args, nullptr, &errors), c.status) << errors;
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) {
            expected.push_back("marvek-scan: " + line);
        }
        EXPECT_EQ(Lines(errors), expected);
        EXPECT_FALSE(TempDir::exists(report));
    }
}

TEST(MarvekScanMemory, DecodedContentBeyondTheBudgetGoesToDiskOrIsRefused)
{
    // Four copies of a zstd state of 4 MiB whose frames give no content
    // size, against a budget of 1 MiB: three quarters and more of the
    // content goes to temporary files in TMPDIR. Where the files may not
    // grow past 2 MiB either, the run is refused and leaves the earlier
    // report as it was.
    TempDir dir;
    const std::string state = dir.file("state.zst");
    ASSERT_EQ(std::system(("head -c 4194304 /dev/urandom | zstd -q -c > '" + state + "'").c_str()), 0);
    std::vector<std::string> args = {"--decreased"};
    for (int copy = 1; copy <= 4; ++copy) {
        const std::string name = dir.file("copy" + std::to_string(copy) + ".zst");
        ASSERT_EQ(std::system(("cp '" + state + "' '" + name + "'").c_str()), 0);
        args.push_back(name);
    }
    const std::string report = dir.write("report.txt", std::string("\"# Offset File1 File2\"\r\n1,0,1,0\r\n"));
    args.push_back(report);
    ASSERT_EQ(::mkdir(dir.file("tmp").c_str(), 0700), 0);
    const ScopedVariable budget("MARVEK_MEMORY_BUDGET", "1048576");
    const ScopedVariable folder("TMPDIR", dir.file("tmp"));
    struct Case {
        const char* name;
        ScanProcess::Limits limits;
        int status;
        std::vector<std::string> lines; // of standard error
    };
    const std::string decoded = "zstd, 4,194,304 bytes decoded";
    const std::vector<Case> cases = {
        {"the disk holds it", {-1, false}, 1,
         {"marvek-scan: File 1: " + decoded + "; File 2: " + decoded + "; File 3: " + decoded + "; File 4: " + decoded,
          "marvek-scan: No match: \"" + report + "\" was left as it was"}},
        {"the disk cannot hold it either", {2 << 20, true}, 2,
         {"marvek-scan: Cannot decode File 1 \"" + args[1] + "\": the decoded content does not fit: beyond the "
          "memory budget of 1 MiB it goes to a temporary file in " + dir.file("tmp") + ", and the disk cannot hold "
          "it: File too large; --raw compares the files as they are"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // (The run's own output files lie in TMPDIR while it lasts.)
            ScanProcess scan(args, c.limits);
            EXPECT_EQ(scan.wait(), c.status) << scan.errors();
            EXPECT_EQ(Lines(scan.errors()), c.lines);
        }
        EXPECT_EQ(TempDir::read(report), "\"# Offset File1 File2\"\r\n1,0,1,0\r\n");
        EXPECT_EQ(Entries(dir.file("tmp")), 0) << "the temporary files have names";
    }
}
