#include "io/input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace marvek {

namespace {

InputFile::Stamp StampOf(const struct stat& info)
{
    InputFile::Stamp stamp;
    stamp.Device = static_cast<std::uint64_t>(info.st_dev);
    stamp.Inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.Size = static_cast<std::int64_t>(info.st_size);
    stamp.ModifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.ModifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    stamp.ChangedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    stamp.ChangedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return stamp;
}

// Whether a regular file holds the `size` bytes it gives: its last byte
// reads, and nothing reads past it. Files made up as they are read (/proc,
// /sys) give 0 or 4096 whatever they hold; the scan reads a file only up to
// the size it gives, so such a file would compare as something it is not.
bool SizeHolds(int fd, std::int64_t size)
{
    unsigned char byte = 0;
    return ReadFullAt(fd, size, &byte, 1) == 0 && (size == 0 || ReadFullAt(fd, size - 1, &byte, 1) == 1);
}

} // namespace

bool InputFile::Open(const std::string& name, bool createMissing)
{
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
    UniqueFd fd(::open(name.c_str(), flags, 0666));
    if (!fd.Valid()) {
        LastError = SystemReason(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        LastError = SystemReason(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        LastError = SystemReason(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
        LastError = "not a regular file";
        return false;
    }
    // Reads of regular files never block; clear the flag for plain reads.
    ClearNonBlocking(fd.Get());
    if (S_ISREG(info.st_mode) && !SizeHolds(fd.Get(), static_cast<std::int64_t>(info.st_size))) {
        LastError = "the size it gives (" + std::to_string(info.st_size) +
                    (info.st_size == 1 ? " byte" : " bytes") +
                    ") is not what it holds, as for the files of /proc and /sys; copy it to a regular file first";
        return false;
    }
    Fd = std::move(fd);
    return true;
}

bool InputFile::AdoptSameAs(const InputFile& other)
{
    Close();
    Fd = DuplicateFd(other.Fd.Get());
    if (!Fd.Valid()) {
        LastError = SystemReason(errno);
        return false;
    }
    Held = other.Held;
    Unnamed = other.Unnamed;
    LastError.clear();
    return true;
}

void InputFile::Close()
{
    Fd.Reset();
    Held.reset();
    Unnamed = false;
}

std::int64_t InputFile::Length()
{
    if (!Fd.Valid()) {
        LastError = "the file is not open";
        return -1;
    }
    struct stat info {};
    if (::fstat(Fd.Get(), &info) != 0) {
        LastError = SystemReason(errno);
        return -1;
    }
    if (S_ISREG(info.st_mode)) {
        return static_cast<std::int64_t>(info.st_size);
    }
    const off_t end = ::lseek(Fd.Get(), 0, SEEK_END);
    if (end < 0) {
        LastError = SystemReason(errno);
        return -1;
    }
    return static_cast<std::int64_t>(end);
}

std::int64_t InputFile::ReadAt(std::int64_t offset, unsigned char* data, std::size_t size)
{
    return ReadAt(offset, data, size, LastError);
}

std::int64_t InputFile::ReadAt(std::int64_t offset, unsigned char* data, std::size_t size, std::string& error) const
{
    if (!Fd.Valid()) {
        error = "the file is not open";
        return -1;
    }
    const std::int64_t got = ReadFullAt(Fd.Get(), offset, data, size);
    if (got < 0) {
        error = SystemReason(errno);
    }
    return got;
}

std::optional<InputFile::Stamp> InputFile::CurrentStamp() const
{
    struct stat info {};
    if (!Fd.Valid() || ::fstat(Fd.Get(), &info) != 0) {
        return std::nullopt;
    }
    return StampOf(info);
}

std::optional<InputFile::Stamp> InputFile::PathStamp(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return StampOf(info);
}

bool InputFile::IsSameFileAs(const std::string& path) const { return IsSameFile(Fd.Get(), path); }

bool InputFile::IsSameFileAsDescriptor(int fd) const { return IsSameFile(Fd.Get(), fd); }

} // namespace marvek
