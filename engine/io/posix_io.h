#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <utility>

namespace marvek {

// The system calls of the engine, in one place: a port to another system
// replaces this file and posix_io.cpp.

// Owns one open file descriptor and closes it when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : Fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset(std::exchange(other.Fd, -1));
        }
        return *this;
    }

    bool Valid() const { return Fd >= 0; }
    int Get() const { return Fd; }
    int Release() { return std::exchange(Fd, -1); }
    // Closes the current descriptor and takes `fd`. Returns false when the
    // close reported an error (a write that did not reach the disk).
    bool Reset(int fd = -1);

private:
    int Fd = -1;
};

// The text of a system error number.
std::string SystemReason(int error);

// Clears O_NONBLOCK, set at open so that a FIFO cannot hang the caller.
void ClearNonBlocking(int fd);

// True when both name the same file (device and inode).
bool IsSameFile(int fd, int otherFd);
bool IsSameFile(int fd, const std::string& path);

// Opens `path` for writing, created when missing (mode 0666 less the
// umask), not cut: a caller can look at what it opened before anything is
// lost. O_NONBLOCK keeps a FIFO without a reader from hanging the caller.
// An invalid descriptor with errno set on failure.
UniqueFd OpenForWriting(const std::string& path);

// What a name stands for now, following symbolic links: no file, a regular
// file, anything else (a FIFO, a device, a folder), or Unknown with errno
// set when it cannot be looked at.
enum class PathKind { Missing, Regular, Other, Unknown };
PathKind KindOfPath(const std::string& path);

// Cuts a regular file to no bytes; anything else (a FIFO, a device) is left
// as it is. Returns false with errno set.
bool EmptyIfRegular(int fd);

// Reads up to `size` bytes at `offset`, retrying on EINTR and short reads
// until the end of the file. Returns the count read, or -1 with errno set.
std::int64_t ReadFullAt(int fd, std::int64_t offset, void* data, std::size_t size);

// The length in bytes of a regular file or block device, without moving the
// file offset. Returns -1 with errno set.
std::int64_t FileLength(int fd);

// Sets the file's length, cutting or extending it with zeros. Returns false
// with errno set.
bool ResizeFile(int fd, std::uint64_t size);

// Moves the file offset back to 0. Returns false with errno set.
bool RewindFile(int fd);

// Writes all `size` bytes, retrying on EINTR. Returns false with errno set.
bool WriteAll(int fd, const void* data, std::size_t size);
// The same at `offset`, leaving the file offset as it is.
bool WriteAllAt(int fd, std::int64_t offset, const void* data, std::size_t size);

// A file's first `size` bytes mapped for writing: the file is first sized
// to them. Data() is null when that failed, with errno set.
class MappedRegion {
public:
    MappedRegion(int fd, std::size_t size);
    ~MappedRegion();
    MappedRegion(const MappedRegion&) = delete;
    MappedRegion& operator=(const MappedRegion&) = delete;

    unsigned char* Data() const { return Bytes; }

private:
    unsigned char* Bytes = nullptr;
    std::size_t Size = 0;
};

// Loads a shared library by its soname: its handle, or null with the
// loader's message in `error`. It stays loaded until the process ends.
void* LoadSharedLibrary(const char* soname, std::string& error);
// The address of `name` in a loaded library, or null.
void* FindSymbol(void* library, const char* name);

// Puts /dev/null in place of each standard stream (0, 1, 2) that is closed
// when the program starts, so that no file it opens takes their numbers (a
// report opened as descriptor 1 would get whatever is printed). The first
// call in main.
void TakeClosedStandardStreams();
// Whether standard output was closed when TakeClosedStandardStreams ran.
bool StandardOutputWasClosed();

// A second descriptor of the same open file. Invalid with errno set.
UniqueFd DuplicateFd(int fd);

// Unnamed temporary files, open for reading and writing, that vanish with
// their last descriptor, even when the process is killed. Each returns an
// invalid descriptor with errno set on failure.
// In memory: memfd_create.
UniqueFd CreateMemoryFile(const char* name);
// On disk, in TemporaryFolder(): O_TMPFILE, or where the file system has
// none, a file made with mkstemp and unlinked at once.
UniqueFd CreateDiskFile();
// In memory, or on disk where memfd is not available.
UniqueFd CreateAnonymousFile(const char* name);
// $TMPDIR, or /tmp when it is not set.
std::string TemporaryFolder();

// The processors this process may run on (its affinity mask, which
// taskset and cgroups narrow), at least 1.
int UsableCores();

// Copies the first `size` bytes of `from` (read with pread) to the end of
// `to` (with write). Returns false with errno set.
bool CopyFileStart(int from, int to, std::uint64_t size);

} // namespace marvek
