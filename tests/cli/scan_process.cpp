/*
 * Starts marvek-scan as a child with its standard streams sent to files, and follows it until it
 * is reaped. The constructor forks and returns at once; running() polls and wait() blocks. Both
 * store the result in `status`, which is -1 until then, so that a reaped child is not waited for
 * again.
 */
#include "scan_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ScanProcess::ScanProcess(const std::vector<std::string>& args, Limits limits)
{
    std::vector<std::string> words = {MARVEK_SCAN_PATH};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into `words`, which must not change from here to execv. All strings are
    // built before the fork, so the child only uses them.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string out = files.file("stdout");
    const std::string err = files.file("stderr");
    child = ::fork();
    if (child == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 126 means that the streams could not be set up, 127 below that the program could
        // not be started.
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0) {
            ::_exit(126);
        }
        if (limits.closedOutput) {
            ::close(1);
        }
        // No core file: a run ended by a signal leaves nothing of its own.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        // A limit of 0 counts as one; only a negative value sets none.
        if (limits.fileSize >= 0) {
            const rlimit size{static_cast<rlim_t>(limits.fileSize), static_cast<rlim_t>(limits.fileSize)};
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
        ::signal(SIGXFSZ, limits.ignoreFileSize ? SIG_IGN : SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

ScanProcess::~ScanProcess()
{
    // The child is killed and reaped here, before the folder member holding its output files is
    // destroyed.
    if (running()) {
        ::kill(child, SIGKILL);
        wait();
    }
}

bool ScanProcess::running()
{
    // After a failed fork `child` is -1, which waitpid would take as any child.
    if (child <= 0 || status >= 0) {
        return false;
    }
    int raw = 0;
    const pid_t got = ::waitpid(child, &raw, WNOHANG);
    if (got == child) {
        // A run ended by SIGTERM (15) gives 143.
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }
    // A child stopped by SIGSTOP still counts as running, since waitpid is not asked to report
    // stops.
    return got == 0;
}

int ScanProcess::wait()
{
    if (child > 0 && status < 0) {
        int raw = 0;
        // A signal caught by the test itself may interrupt the wait, which then starts again.
        while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
        }
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    return status;
}

bool ScanProcess::waitForNewFileIn(const std::string& folder, const std::vector<std::string>& known)
{
    const std::string fds = "/proc/" + std::to_string(child) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline && running()) {
        if (DIR* dir = ::opendir(fds.c_str())) {
            bool found = false;
            while (const dirent* entry = ::readdir(dir)) {
                char target[4096];
                const std::string link = fds + "/" + entry->d_name;
                const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
                // "." and ".." are no links, and a descriptor may be closed between readdir and
                // readlink.
                if (length <= 0) {
                    continue;
                }
                const std::string name(target, static_cast<std::size_t>(length));
                // An unnamed file shows as "folder/#inode (deleted)".
                if (name.rfind(folder + "/", 0) == 0 && std::find(known.begin(), known.end(), name) == known.end()) {
                    found = true;
                }
            }
            ::closedir(dir);
            if (found) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

int ScanProcess::run(const std::vector<std::string>& args, std::string* output, std::string* errors)
{
    ScanProcess process(args);
    // The files are read only after the end, when they are complete.
    const int status = process.wait();
    if (output != nullptr) {
        *output = process.output();
    }
    if (errors != nullptr) {
        *errors = process.errors();
    }
    return status;
}
