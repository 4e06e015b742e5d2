#pragma once

#include "temp_dir.h"

#include <string>
#include <sys/types.h>
#include <vector>

// marvek-scan run as a child process, its standard output and standard error
// kept apart in files, so that a test can read each, stop the run, signal it
// or run it under a limit.
class ScanProcess {
public:
    struct Limits {
        long fileSize = -1;           // RLIMIT_FSIZE in bytes, or none
        bool ignoreFileSize = false;  // SIGXFSZ ignored, so that a write past the limit fails with EFBIG
        bool closedOutput = false;    // standard output closed
    };

    explicit ScanProcess(const std::vector<std::string>& args) : ScanProcess(args, {-1, false, false}) {}
    ScanProcess(const std::vector<std::string>& args, Limits limits);
    ~ScanProcess();
    ScanProcess(const ScanProcess&) = delete;
    ScanProcess& operator=(const ScanProcess&) = delete;

    pid_t pid() const { return child; }
    bool running();
    // Waits for the end: the exit status, or 128 + the signal that ended it.
    int wait();
    std::string output() const { return TempDir::read(files.file("stdout")); }
    std::string errors() const { return TempDir::read(files.file("stderr")); }
    // Waits until the process has a file open in `folder` that is none of
    // `known`: a report being written. False when it ended first or after
    // ten seconds.
    bool waitForNewFileIn(const std::string& folder, const std::vector<std::string>& known);

    // Runs to the end and returns the exit status.
    static int run(const std::vector<std::string>& args, std::string* output = nullptr, std::string* errors = nullptr);

private:
    TempDir files;
    pid_t child = -1;
    int status = -1;
};
