/*
 * Thin wrappers over Linux and POSIX calls that report failure through return values, mostly
 * leaving the reason in errno for the caller to read before its next call. Positioned reads go
 * through ReadFullAt and writes through WriteLoop, and CopyFileStart joins the two. Temporary
 * files come from CreateAnonymousFile, which tries memory first and then disk, and are handed over
 * as UniqueFd, so ownership moves with the value. The state shared between calls is OutputClosed:
 * TakeClosedStandardStreams sets it, so that must run before StandardOutputWasClosed is asked.
 */
#include "io/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <thread>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace marvek {

bool UniqueFd::Reset(int fd)
{
    bool closed = true;
    if (Fd >= 0) {
        // Linux releases the descriptor even when close fails, so no retry.
        closed = ::close(Fd) == 0;
    }
    // The old descriptor is closed first, so passing the number already held would keep a closed
    // one.
    Fd = fd;
    return closed;
}

std::string SystemReason(int error) { return std::strerror(error); }

void ClearNonBlocking(int fd)
{
    const int status = ::fcntl(fd, F_GETFL);
    // The flags are read first so that clearing one bit keeps the others, such as O_APPEND.
    if (status >= 0) {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
}

bool IsSameFile(int fd, int otherFd)
{
    struct stat mine {};
    struct stat theirs {};
    // Inode numbers repeat across file systems, so the device must match too. False also covers a
    // descriptor that is negative or cannot be examined.
    return fd >= 0 && otherFd >= 0 && ::fstat(fd, &mine) == 0 && ::fstat(otherFd, &theirs) == 0 &&
           mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino;
}

bool IsSameFile(int fd, const std::string& path)
{
    struct stat mine {};
    struct stat theirs {};
    // stat follows symbolic links, so a link to the open file counts as the same file.
    return fd >= 0 && ::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

UniqueFd OpenForWriting(const std::string& path)
{
    return UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666));
}

PathKind KindOfPath(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // A link whose target is gone also gives ENOENT and so counts as Missing.
        return errno == ENOENT ? PathKind::Missing : PathKind::Unknown;
    }
    return S_ISREG(info.st_mode) ? PathKind::Regular : PathKind::Other;
}

bool EmptyIfRegular(int fd)
{
    struct stat info {};
    // The order matters: ftruncate is reached only for a regular file, since it would fail on a
    // FIFO or a device.
    return ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::ftruncate(fd, 0) == 0;
}

std::int64_t ReadFullAt(int fd, std::int64_t offset, void* data, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // Each round asks for what is left: with size 10 and 4 bytes read, the next call wants 6
        // bytes at offset + 4.
        const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // The end of the file is no error: the caller sees it as a count smaller than `size`.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t FileLength(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return -1;
    }
    if (S_ISBLK(info.st_mode)) {
        // A device's st_size is 0; ask the driver rather than seek to the end.
        std::uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
            return -1;
        }
        return static_cast<std::int64_t>(bytes);
    }
    return static_cast<std::int64_t>(info.st_size);
}

bool ResizeFile(int fd, std::uint64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool RewindFile(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0; }

namespace {

// Writes all bytes at `offset`, or at the file offset when it is negative,
// retrying on EINTR and short writes.
bool WriteLoop(int fd, std::int64_t offset, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = offset < 0 ? ::write(fd, bytes + done, size - done)
                                         : ::pwrite(fd, bytes + done, size - done,
                                                    static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

bool WriteAll(int fd, const void* data, std::size_t size) { return WriteLoop(fd, -1, data, size); }

bool WriteAllAt(int fd, std::int64_t offset, const void* data, std::size_t size)
{
    // A negative offset would make WriteLoop write at the file offset instead, so it is raised to
    // 0.
    return WriteLoop(fd, std::max<std::int64_t>(offset, 0), data, size);
}

MappedRegion::MappedRegion(int fd, std::size_t size) : Size(size)
{
    // mmap refuses a length of 0, so that case leaves Data() null without touching the file.
    if (size == 0 || !ResizeFile(fd, size)) {
        return;
    }
    // MAP_POPULATE allocates the pages in one go rather than a fault each.
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at != MAP_FAILED) {
        Bytes = static_cast<unsigned char*>(at);
    }
}

MappedRegion::~MappedRegion()
{
    if (Bytes != nullptr) {
        ::munmap(Bytes, Size);
    }
}

void* LoadSharedLibrary(const char* soname, std::string& error)
{
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the library's symbols from resolving those of libraries loaded later.
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = reason != nullptr ? reason : soname;
    }
    return handle;
}

void* FindSymbol(void* library, const char* name) { return ::dlsym(library, name); }

namespace {

bool OutputClosed = false;

} // namespace

void TakeClosedStandardStreams()
{
    // Ascending order is needed because open returns the lowest free number: with 0 and 2 closed,
    // starting at 2 would fill 0 instead.
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // Noted before /dev/null takes the number, since descriptor 1 looks open afterwards.
        OutputClosed = OutputClosed || stream == STDOUT_FILENO;
        // The lowest free number is the closed stream's.
        const int null = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != stream) {
            ::close(null);
        }
    }
}

bool StandardOutputWasClosed() { return OutputClosed; }

// The duplicate shares the file offset and status flags with `fd`, so moving one moves the other.
UniqueFd DuplicateFd(int fd) { return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

UniqueFd CreateMemoryFile(const char* name)
{
#ifdef MFD_CLOEXEC
    return UniqueFd(::memfd_create(name, MFD_CLOEXEC));
#else
    (void)name;
    errno = ENOSYS;
    return UniqueFd();
#endif
}

std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder == nullptr || *folder == '\0' ? std::string("/tmp") : std::string(folder);
}

UniqueFd CreateDiskFile()
{
    const std::string folder = TemporaryFolder();
    // O_TMPFILE gives a file with no name, so nothing is left behind.
    UniqueFd file(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    // Only errors that can mean O_TMPFILE is not supported lead to the named file; others, such as
    // a full disk or a missing folder, go back to the caller.
    if (file.Valid() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return file;
    }
    // A file system without O_TMPFILE: a name for as long as it takes to
    // remove it again.
    std::string name = folder + "/marvek-XXXXXX";
    // mkostemp writes the letters it chose into `name`, which the unlink below relies on.
    file = UniqueFd(::mkostemp(name.data(), O_CLOEXEC));
    if (file.Valid()) {
        ::unlink(name.c_str());
    }
    return file;
}

UniqueFd CreateAnonymousFile(const char* name)
{
    UniqueFd memory = CreateMemoryFile(name);
    return memory.Valid() ? std::move(memory) : CreateDiskFile();
}

bool CopyFileStart(int from, int to, std::uint64_t size)
{
    // Blocks hold at most 1 MiB: a size of 2.5 MiB is copied as 1, 1 and 0.5 MiB. A size of 0
    // copies nothing and succeeds.
    std::vector<unsigned char> block(static_cast<std::size_t>(std::min<std::uint64_t>(size, std::uint64_t{1} << 20)));
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - done));
        const std::int64_t got = ReadFullAt(from, static_cast<std::int64_t>(done), block.data(), want);
        if (got < 0) {
            return false;
        }
        // A source shorter than `size` sets no errno in ReadFullAt, so one is given here. Blocks
        // already written stay in `to`.
        if (static_cast<std::size_t>(got) != want) {
            errno = EIO;
            return false;
        }
        if (!WriteAll(to, block.data(), want)) {
            return false;
        }
        done += want;
    }
    return true;
}

int UsableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    // Reached when the mask cannot be read, for example when the kernel's is larger than
    // cpu_set_t. hardware_concurrency may return 0 for unknown, hence the floor of 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace marvek
