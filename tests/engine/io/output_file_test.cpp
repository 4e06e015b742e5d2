// Where a report is written: a temporary file beside the earlier one that
// replaces it only on Commit, what Discard and the signals leave behind,
// and the files that are written directly.

#include "io/output_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using marvek::OutputFile;

namespace {

// The names in a folder, hidden ones too, sorted.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list rather than a failure.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    // readdir promises no order; sorted lists can be compared directly.
    std::sort(names.begin(), names.end());
    return names;
}

// Follows links, so a link gives its target's mode. The mask keeps the permission, setuid, setgid
// and sticky bits and drops the file type; a path that cannot be examined gives 0.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Uses lstat, which looks at the link itself, so a link whose target does not exist counts too.
bool IsLink(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Writes straight to the descriptor; a short write is a fatal failure, but one that ends only this
// helper, not the calling test.
void Write(OutputFile& out, const std::string& text)
{
    ASSERT_EQ(::write(out.Descriptor(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

mode_t Umask()
{
    // umask can only be read by setting it, so a stand-by value goes in for a moment and the old
    // one is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

} // namespace

TEST(OutputFile, ReplacesOnlyOnCommitKeepingModeAndLinks)
{
    struct Case {
        const char* name;
        bool unnamed;
        bool commit;
    };
    const std::vector<Case> cases = {
        {"unnamed, committed", true, true},
        {"unnamed, discarded", true, false},
        {"named, committed", false, true},
        {"named, discarded", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string report = dir.write("report.txt", "earlier");
        // 0640 and 0604 differ from each other and from the 0644 that a new file gets under a
        // umask of 022, so a mode that was not carried over from the replaced file shows up.
        ASSERT_EQ(::chmod(report.c_str(), 0640), 0);
        const std::string target = dir.write("target.txt", "earlier target");
        ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
        ASSERT_EQ(::symlink("target.txt", dir.file("link.txt").c_str()), 0);
        // The target does not exist yet: a commit has to create made.txt behind the link and leave
        // the link alone.
        ASSERT_EQ(::symlink("made.txt", dir.file("dangling.txt").c_str()), 0);
        const std::vector<std::string> before = Names(dir.path());

        struct Target {
            std::string path;       // what the report is written to
            std::string file;       // the file that holds it afterwards
            std::string earlier;    // its text before, or none
            // Expected after a commit: a replaced file's own mode, or for a new file 0666 less the
            // umask, such as 0644 under 022.
            mode_t mode;
        };
        const std::vector<Target> targets = {
            {report, report, "earlier", 0640},
            {dir.file("link.txt"), target, "earlier target", 0604},
            {dir.file("new.txt"), dir.file("new.txt"), "", 0666 & ~Umask()},
            {dir.file("dangling.txt"), dir.file("made.txt"), "", 0666 & ~Umask()},
        };
        for (const Target& t : targets) {
            SCOPED_TRACE(t.path);
            // Counted anew for each target, since the commits before it may have added files.
            const std::size_t present = Names(dir.path()).size();
            OutputFile out;
            // Set before Open, which already makes the temporary file.
            out.SetUnnamedTemporaries(c.unnamed);
            ASSERT_EQ(out.Open(t.path, {}), OutputFile::Opened::Yes) << std::strerror(errno);
            EXPECT_EQ(out.GetWay(), OutputFile::Way::Replace);
            Write(out, "new report");
            // Until the end, the earlier file is as it was; only a named
            // temporary file shows in the folder.
            EXPECT_EQ(TempDir::exists(t.file) ? TempDir::read(t.file) : "", t.earlier);
            EXPECT_EQ(Names(dir.path()).size(), present + (c.unnamed ? 0 : 1));
            if (c.commit) {
                ASSERT_TRUE(out.Commit()) << std::strerror(errno);
                EXPECT_EQ(TempDir::read(t.file), "new report");
                EXPECT_EQ(ModeOf(t.file), t.mode);
            } else {
                out.Discard();
                EXPECT_EQ(TempDir::exists(t.file) ? TempDir::read(t.file) : "", t.earlier);
            }
        }
        // The links are links still; no temporary file is left.
        EXPECT_TRUE(IsLink(dir.file("link.txt")));
        EXPECT_TRUE(IsLink(dir.file("dangling.txt")));
        std::vector<std::string> expected = before;
        if (c.commit) {
            // Only the two targets that did not exist add a name. They are appended at the end, so
            // the list is sorted again to match Names.
            expected.insert(expected.end(), {"made.txt", "new.txt"});
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(Names(dir.path()), expected);
    }
}

TEST(OutputFile, WritesStreamsAndDevicesDirectly)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.file("null-link").c_str()), 0);
    // The reader comes first, because opening a FIFO for writing waits until there is one.
    // O_NONBLOCK lets this open return without a writer, and the open end keeps the written bytes
    // available for the read below.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const std::string& path : {fifo, std::string("/dev/null"), dir.file("null-link"), std::string("-")}) {
        SCOPED_TRACE(path);
        OutputFile out;
        ASSERT_EQ(out.Open(path, {}), OutputFile::Opened::Yes) << std::strerror(errno);
        EXPECT_EQ(out.GetWay(), OutputFile::Way::Direct);
        if (path != "-") {
            Write(out, "lines");
        }
        EXPECT_TRUE(out.Commit());
    }
    // Zeroed and longer than the five bytes expected, so the text is terminated when it is made
    // into a string.
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 5);
    EXPECT_EQ(std::string(got), "lines");
    ::close(reader);
    // The FIFO and the link are what they were.
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(IsLink(dir.file("null-link")));
    // Direct writing leaves no temporary file beside the targets.
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fifo", "null-link"}));
}

TEST(OutputFile, VetoAndFailuresTouchNothing)
{
    TempDir dir;
    const std::string save = dir.write("save.sav", "precious");
    ASSERT_EQ(::symlink("save.sav", dir.file("to-save").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    // A link to itself can never be resolved, hence ELOOP below.
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    const std::vector<std::string> before = Names(dir.path());
    struct stat saved {};
    ASSERT_EQ(::stat(save.c_str(), &saved), 0);
    // The veto given to Open: true refuses the file. It compares device and inode through the
    // descriptor, so the save is recognised under any name, also through the link to-save.
    const auto isSave = [&saved](int fd) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 && info.st_ino == saved.st_ino && info.st_dev == saved.st_dev;
    };
    struct Case {
        std::string path;
        OutputFile::Opened opened;
        // 0 means that errno is not checked, as for the refusals.
        int error;
    };
    const std::vector<Case> cases = {
        {save, OutputFile::Opened::Refused, 0},
        {dir.file("to-save"), OutputFile::Opened::Refused, 0},
        {dir.file("folder"), OutputFile::Opened::Failed, EISDIR},
        {dir.file("missing/r.txt"), OutputFile::Opened::Failed, ENOENT},
        {dir.file("loop"), OutputFile::Opened::Failed, ELOOP},
        {"", OutputFile::Opened::Failed, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        OutputFile out;
        // Cleared so that an error left by an earlier case cannot pass for this one's.
        errno = 0;
        EXPECT_EQ(out.Open(c.path, isSave), c.opened);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error) << std::strerror(errno);
        }
        EXPECT_FALSE(out.IsOpen());
    }
    EXPECT_EQ(TempDir::read(save), "precious");
    EXPECT_EQ(Names(dir.path()), before);
}

// The child opens a report and writes part of it, then tells the parent through the pipe; only
// then is the signal sent, so it cannot arrive before the temporary file exists.
TEST(OutputFile, SignalsRemoveANamedTemporaryFileAndStillEndTheProcess)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const std::string report = dir.write("report.txt", "earlier");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            OutputFile out;
            // An unnamed temporary file would show no name in the folder, and there would be
            // nothing to remove.
            out.SetUnnamedTemporaries(false);
            // Failures leave through _exit, so the destructors of objects copied from the parent
            // do not run in the child. The parent then reads end of file instead of the byte, as
            // its own write end is closed.
            if (out.Open(report, {}) != OutputFile::Opened::Yes || ::write(out.Descriptor(), "partial", 7) != 7) {
                ::_exit(3);
            }
            // Tells the parent that the temporary file is there, then waits
            // for the signal.
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) {
                ::_exit(4);
            }
            // pause returns once a signal handler has run, so the loop leaves only the signal
            // itself to end the child.
            while (true) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // The report and the temporary file beside it.
        EXPECT_EQ(Names(dir.path()).size(), 2u);
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // True only if the signal itself ended the child. A handler that cleaned up and then
        // called exit would fail here.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"report.txt"});
        EXPECT_EQ(TempDir::read(report), "earlier");
    }
}

TEST(OutputFile, FolderThatTakesNoNewFileIsWrittenInPlaceWithAWarning)
{
    // Root may create files in any folder; an immutable folder refuses even
    // root, while the file in it may still be written.
    TempDir dir;
    const std::string folder = dir.file("locked");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string report = folder + "/report.txt";
    // Written before the folder is locked, as no file can be created in it afterwards.
    dir.write("locked/report.txt", "earlier, longer text");
    const bool root = ::geteuid() == 0;
    // Mode 0500 still lets the owner list and enter the folder, but not add names to it. Mode bits
    // do not hold root back, so root sets the immutable attribute, which not every file system
    // supports; the test is then skipped.
    const std::string lock = root ? "chattr +i '" + folder + "' 2>/dev/null" : "chmod 0500 '" + folder + "'";
    if (std::system(lock.c_str()) != 0) {
        GTEST_SKIP() << "cannot lock a folder here: " << lock;
    }
    OutputFile out;
    const OutputFile::Opened opened = out.Open(report, {});
    // Kept now, because the calls that follow may change errno before the message is made.
    const int error = errno;
    if (opened == OutputFile::Opened::Yes) {
        Write(out, "new");
        EXPECT_TRUE(out.Commit());
    }
    // Unlocked before the result of Open is asserted: a fatal failure returns at once and would
    // leave a folder that cannot be cleared.
    std::system((root ? "chattr -i '" + folder + "'" : "chmod 0700 '" + folder + "'").c_str());
    ASSERT_EQ(opened, OutputFile::Opened::Yes) << std::strerror(error);
    EXPECT_EQ(out.GetWay(), OutputFile::Way::InPlace);
    EXPECT_NE(out.Warning().find("no temporary file could be made beside it"), std::string::npos) << out.Warning();
    // The earlier text is longer on purpose: written over without being cut, it would read
    // "newlier, longer text".
    EXPECT_EQ(TempDir::read(report), "new");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"report.txt"});
}
