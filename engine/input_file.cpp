/*
 * Owns one read-only descriptor of a regular file or block device and reads from it at absolute
 * offsets. Open must succeed before the length or any bytes can be had; on a closed file these
 * methods return -1 and leave a reason in LastError. Stamps and identity tests ask the system
 * afresh on each call, so they show the file as it is at that moment.
 */
#include "input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace marvek {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// Used for open descriptors and for paths alike, so that the stamps of both can be compared field
// by field.
InputFile::Stamp StampOf(const struct stat& info)
{
    InputFile::Stamp stamp;
    stamp.Device = static_cast<std::uint64_t>(info.st_dev);
    stamp.Inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.Size = static_cast<std::int64_t>(info.st_size);
    stamp.ModifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.ModifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return stamp;
}

} // namespace

InputFile::~InputFile() { Close(); }

// The source is left with -1, so its destructor does not close the descriptor that moved here.
InputFile::InputFile(InputFile&& other) noexcept
    : Fd(std::exchange(other.Fd, -1)), LastError(std::move(other.LastError))
{
}

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    // Without this test, assigning an object to itself would close its own file.
    if (this != &other) {
        Close();
        Fd = std::exchange(other.Fd, -1);
        LastError = std::move(other.LastError);
    }
    return *this;
}

bool InputFile::Open(const std::string& name, bool createMissing)
{
    // The former file goes first, so a failed Open leaves the object closed rather than on the old
    // file.
    Close();
    LastError.clear();
    if (name.empty()) {
        LastError = "no file name";
        return false;
    }
    // O_NONBLOCK keeps a FIFO from blocking the open; such a file is then
    // refused below. O_CREAT without O_TRUNC never shortens an existing file.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (createMissing) {
        flags |= O_CREAT;
    }
    const int fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0) {
        LastError = SystemReason(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // The reason is taken before close, which may change errno.
        LastError = SystemReason(errno);
        ::close(fd);
        return false;
    }
    // A directory can be opened for reading, so it has to be turned away here.
    if (S_ISDIR(info.st_mode)) {
        LastError = SystemReason(EISDIR);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
        LastError = "not a regular file";
        ::close(fd);
        return false;
    }
    // Reads of regular files never block; clear the flag for plain reads.
    const int status = ::fcntl(fd, F_GETFL);
    // If the flags cannot be read the file is still used, with O_NONBLOCK left set.
    if (status >= 0) {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    Fd = fd;
    return true;
}

void InputFile::Close()
{
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
}

std::int64_t InputFile::Length()
{
    if (Fd < 0) {
        LastError = "the file is not open";
        return -1;
    }
    struct stat info {};
    if (::fstat(Fd, &info) != 0) {
        LastError = SystemReason(errno);
        return -1;
    }
    if (S_ISREG(info.st_mode)) {
        return static_cast<std::int64_t>(info.st_size);
    }
    // A block device gives an st_size of 0, so its length is found by seeking to the end. The
    // moved file position does no harm, as ReadAt uses pread.
    const off_t end = ::lseek(Fd, 0, SEEK_END);
    if (end < 0) {
        LastError = SystemReason(errno);
        return -1;
    }
    return static_cast<std::int64_t>(end);
}

std::int64_t InputFile::ReadAt(std::int64_t offset, unsigned char* data, std::size_t size)
{
    if (Fd < 0) {
        LastError = "the file is not open";
        return -1;
    }
    std::size_t done = 0;
    // pread may return less than asked, so the loop goes on until the buffer is full or the file
    // ends. Asking for 100 bytes at offset 950 of a 1000-byte file gives 50, then 0, and returns
    // 50.
    while (done < size) {
        const ssize_t got = ::pread(Fd, data + done, size - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0) {
            // A signal came before any byte was read; the same piece is asked for again.
            if (errno == EINTR) {
                continue;
            }
            LastError = SystemReason(errno);
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

std::optional<InputFile::Stamp> InputFile::CurrentStamp() const
{
    struct stat info {};
    if (Fd < 0 || ::fstat(Fd, &info) != 0) {
        return std::nullopt;
    }
    return StampOf(info);
}

std::optional<InputFile::Stamp> InputFile::PathStamp(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so the stamp is that of the target.
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return StampOf(info);
}

bool InputFile::IsSameFileAs(const std::string& path) const
{
    if (Fd < 0) {
        return false;
    }
    struct stat mine {};
    struct stat theirs {};
    // Inode numbers are unique just within one device, so both must match. Hard links and symbolic
    // links to the open file count as the same file; a failed stat counts as different.
    return ::fstat(Fd, &mine) == 0 && ::stat(path.c_str(), &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

bool InputFile::IsSameFileAsDescriptor(int fd) const
{
    if (Fd < 0) {
        return false;
    }
    struct stat mine {};
    struct stat theirs {};
    return ::fstat(Fd, &mine) == 0 && ::fstat(fd, &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}

} // namespace marvek
