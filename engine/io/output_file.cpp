#include "io/output_file.h"

#include "io/temporary_names.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvek {

namespace {

// Symbolic links followed before ELOOP, as the kernel does.
constexpr int MaxLinks = 40;
// A temporary name keeps at most this much of the file's own name, so that
// it stays within the 255 bytes of a name.
constexpr std::size_t KeptName = 200;

// Replaces `path` by the path its chain of symbolic links ends at; a path
// that is not a link, or names nothing, stays. False with errno set for a
// loop.
bool FollowLinks(std::string& path)
{
    for (int hops = 0; hops < MaxLinks; ++hops) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0) {
            // Not a link, or nothing there: this is the file. Other errors
            // come back from the calls that follow.
            return true;
        }
        const std::string next(target, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        path = next.front() == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
    errno = ELOOP;
    return false;
}

// The signals of a process killed mid-way may leave a named file behind:
// its name starts with a dot and tells what it was for.
std::string Suffix()
{
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t mix = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    mix ^= (static_cast<std::uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull);
    static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (int i = 0; i < 8; ++i) {
        text += Letters[mix % 36];
        mix /= 36;
    }
    return text;
}

bool ProcFdAvailable() { return ::access("/proc/self/fd", X_OK) == 0; }

} // namespace

std::string OutputFile::TemporaryName()
{
    std::string name(1, '.');
    name.append(Base, 0, KeptName).append(1, '.').append(Suffix()).append(".part");
    return name;
}

OutputFile::Opened OutputFile::Open(const std::string& path, const Veto& veto)
{
    FailureText.clear();
    const Opened opened = OpenPath(path, veto);
    if (opened == Opened::Failed && FailureText.empty()) {
        const int error = errno;
        FailureText = SystemReason(error);
        errno = error;
    }
    return opened;
}

OutputFile::Opened OutputFile::OpenStandardOutput(const Veto& veto)
{
    // Its number is /dev/null's then (TakeClosedStandardStreams).
    if (StandardOutputWasClosed()) {
        FailureText = "standard output is closed";
        errno = EBADF;
        return Opened::Failed;
    }
    Out.Reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!Out.Valid()) {
        return Opened::Failed;
    }
    How = Way::Direct;
    if (veto && veto(Out.Get())) {
        Out.Reset();
        return Opened::Refused;
    }
    return Opened::Yes;
}

OutputFile::Opened OutputFile::HoldTarget(const Veto& veto)
{
    Target.Reset(::openat(Folder.Get(), Base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!Target.Valid()) {
        const int error = errno;
        Discard();
        errno = error;
        return Opened::Failed;
    }
    if (veto && veto(Target.Get())) {
        Discard();
        return Opened::Refused;
    }
    // A file the user may not write is not replaced either.
    if (::faccessat(Folder.Get(), Base.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        Discard();
        errno = error;
        return Opened::Failed;
    }
    return Opened::Yes;
}

OutputFile::Opened OutputFile::OpenPath(const std::string& path, const Veto& veto)
{
    Discard();
    InPlaceReason.clear();
    How = Way::Replace;
    if (path == StandardOutput) {
        return OpenStandardOutput(veto);
    }
    std::string resolved = path;
    if (!FollowLinks(resolved)) {
        return Opened::Failed;
    }
    struct stat info {};
    const bool exists = ::stat(resolved.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        return Opened::Failed;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        return OpenDirect(resolved, veto, Way::Direct);
    }

    const std::size_t slash = resolved.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash);
    Base = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
    if (Base.empty()) {
        errno = ENOENT;
        return Opened::Failed;
    }
    Folder.Reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!Folder.Valid()) {
        return Opened::Failed;
    }
    if (exists) {
        if (const Opened held = HoldTarget(veto); held != Opened::Yes) {
            return held;
        }
    }

    if (UnnamedFirst && ProcFdAvailable()) {
        Out.Reset(::openat(Folder.Get(), ".", O_TMPFILE | (Checked ? O_RDWR : O_WRONLY) | O_CLOEXEC, 0666));
    }
    if (!Out.Valid() && !MakeNamed()) {
        const int error = errno;
        Folder.Reset();
        Target.Reset();
        if (Checked || (error != EACCES && error != EPERM)) {
            errno = error;
            return Opened::Failed;
        }
        InPlaceReason = "no temporary file could be made beside it (" + SystemReason(error) + ")";
        return OpenDirect(resolved, veto, Way::InPlace);
    }
    if (exists) {
        ::fchmod(Out.Get(), info.st_mode & 07777);
    }
    return Opened::Yes;
}

OutputFile::Opened OutputFile::OpenDirect(const std::string& path, const Veto& veto, Way way)
{
    How = way;
    // Opened without cutting it, so that a file that is an input is
    // recognised before a byte of it is lost.
    UniqueFd fd = OpenForWriting(path);
    if (!fd.Valid()) {
        const int error = errno;
        struct stat info {};
        // Opened without waiting, a FIFO with no reader refuses the writer.
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
            FailureText = "nothing reads the FIFO; start the program that reads it first";
        }
        errno = error;
        return Opened::Failed;
    }
    if (veto && veto(fd.Get())) {
        return Opened::Refused;
    }
    if (!EmptyIfRegular(fd.Get())) {
        return Opened::Failed;
    }
    ClearNonBlocking(fd.Get());
    Out = std::move(fd);
    return Opened::Yes;
}

bool OutputFile::MakeNamed()
{
    int fd = -1;
    const bool made = TakeTemporaryName([&](const std::string& name) {
        fd = ::openat(Folder.Get(), name.c_str(), (Checked ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    if (made) {
        Out.Reset(fd);
    }
    return made;
}

bool OutputFile::LinkUnnamed()
{
    const std::string self = "/proc/self/fd/" + std::to_string(Out.Get());
    return TakeTemporaryName([&](const std::string& name) {
        return ::linkat(AT_FDCWD, self.c_str(), Folder.Get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
}

bool OutputFile::TakeTemporaryName(const std::function<bool(const std::string& name)>& make)
{
    // A name another process took meanwhile is tried again with another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName();
        if (TemporaryNames::Create(Folder.Get(), name, [&] { return make(name); }, Slot)) {
            Temporary = name;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    errno = EEXIST;
    return false;
}

bool OutputFile::Commit()
{
    if (!Out.Valid()) {
        errno = EBADF;
        return false;
    }
    if (How != Way::Replace) {
        return Out.Reset();
    }
    // The unnamed file gets a name only now, in the folder of the file it
    // replaces, so that the rename below is atomic.
    bool done = !Temporary.empty() || LinkUnnamed();
    // A failed close is a write that did not reach the disk.
    done = done && Out.Reset();
    done = done && ::renameat(Folder.Get(), Temporary.c_str(), Folder.Get(), Base.c_str()) == 0;
    if (!done) {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    TemporaryNames::Forget(Slot);
    Slot = -1;
    Temporary.clear();
    Folder.Reset();
    Target.Reset();
    return true;
}

void OutputFile::Discard()
{
    if (!Temporary.empty()) {
        ::unlinkat(Folder.Get(), Temporary.c_str(), 0);
        TemporaryNames::Forget(Slot);
        Slot = -1;
        Temporary.clear();
    }
    Out.Reset();
    Target.Reset();
    Folder.Reset();
}

} // namespace marvek
