#include "match_report.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvek {

namespace {

constexpr char Header[] = "\"# Offset File1 File2\"\r\n";

} // namespace

MatchReport::MatchReport() = default;

MatchReport::~MatchReport() { Close(); }

bool MatchReport::Create(const std::string& path, const IdentityCheck& isInput)
{
    Close();
    LastError.clear();
    Path = path;
    // Opened without O_TRUNC first, so that a path naming an input file is
    // recognised before a single byte of it is lost. O_NONBLOCK keeps a FIFO
    // without a reader from hanging the scan.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        Fail("Cannot create the output file", errno);
        return false;
    }
    if (isInput && isInput(fd)) {
        ::close(fd);
        LastError = "The output file \"" + Path + "\" is one of the input files; choose another output file";
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        Fail("Cannot create the output file", error);
        return false;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    Fd = fd;
    if (!Buffer) {
        Buffer = std::make_unique<char[]>(Capacity);
    }
    std::memcpy(Buffer.get(), Header, sizeof Header - 1);
    Used = sizeof Header - 1;
    return true;
}

void MatchReport::Flush()
{
    if (Fd < 0 || Failed()) {
        // After a failure, lines are dropped: the scan ends with the error.
        Used = 0;
        return;
    }
    std::size_t done = 0;
    while (done < Used) {
        const ssize_t wrote = ::write(Fd, Buffer.get() + done, Used - done);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("Cannot write the output file", errno);
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    Used = 0;
}

bool MatchReport::Close()
{
    if (Fd < 0) {
        return !Failed();
    }
    Flush();
    if (::close(Fd) != 0 && !Failed()) {
        Fail("Cannot write the output file", errno);
    }
    Fd = -1;
    return !Failed();
}

void MatchReport::Reset()
{
    Close();
    LastError.clear();
}

void MatchReport::Fail(const std::string& what, int error)
{
    if (LastError.empty()) {
        LastError = what + " \"" + Path + "\": " + std::strerror(error);
    }
}

} // namespace marvek
