/*
 * Replaces a file by writing a temporary one in the same folder and renaming it over the target.
 * Open resolves links and creates the temporary file, the caller fills it, and then Commit or
 * Discard ends the work. Temporary is non-empty just while there is a file to remove, which is
 * what Discard goes by.
 */
#include "io/side_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvek {

namespace {

// The path a chain of symbolic links ends at; `path` itself when it is no
// link or names nothing yet.
bool FollowLinks(std::string& path)
{
    // The bound ends a loop of links, such as two that point at each other, with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0) {
            return true;
        }
        const std::string next(target, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        // A relative link counts from the folder that holds it: "/a/b" pointing to "c" becomes
        // "/a/c".
        path = next.front() == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
    errno = ELOOP;
    return false;
}

} // namespace

bool SideFile::Open(const std::string& target)
{
    Discard();
    LastError.clear();
    Target = target;
    if (!FollowLinks(Target)) {
        LastError = SystemReason(errno);
        return false;
    }
    const std::size_t slash = Target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : Target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? Target : Target.substr(slash + 1);
    // The same folder keeps the rename within one file system. The name is cut to 200 bytes, so
    // that with the dot and the 7-byte suffix it has at most 208, below the usual limit of 255.
    std::string temporary = (slash == std::string::npos ? std::string() : folder) + "." + name.substr(0, 200) + ".XXXXXX";
    Fd.Reset(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!Fd.Valid()) {
        LastError = "cannot create a file beside it: " + SystemReason(errno);
        return false;
    }
    // Set only once the file exists, so Discard never unlinks the unfilled pattern.
    Temporary = temporary;
    struct stat info {};
    // The umask can be read only by setting it, so it is put back at once. With a mask of 022 a
    // new target gets mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(Fd.Get(), ::stat(Target.c_str(), &info) == 0 ? info.st_mode & 07777 : 0666 & ~mask);
    return true;
}

bool SideFile::Commit()
{
    if (!Fd.Valid()) {
        LastError = SystemReason(EBADF);
        return false;
    }
    const bool synced = ::fsync(Fd.Get()) == 0;
    const int syncError = errno;
    // A failed close is a write that did not reach the disk.
    if (!synced || !Fd.Reset() || ::rename(Temporary.c_str(), Target.c_str()) != 0) {
        // The reason is taken before Discard, whose close and unlink can change errno.
        LastError = SystemReason(synced ? errno : syncError);
        Discard();
        return false;
    }
    // The temporary name is gone after the rename; forgetting it keeps the destructor from
    // unlinking whatever bears that name later.
    Temporary.clear();
    return true;
}

void SideFile::Discard()
{
    Fd.Reset();
    if (!Temporary.empty()) {
        ::unlink(Temporary.c_str());
        Temporary.clear();
    }
}

} // namespace marvek
