#pragma once

#include "io/content_file.h"
#include "io/memory_share.h"
#include "io/posix_io.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace marvek {

// One input file, opened for reading only and kept open until it is replaced
// or closed. Never written.
class InputFile {
public:
    InputFile() = default;

    // Opens `name` read-only without blocking (a FIFO must not hang the
    // caller). With `createMissing`, a name with no file behind it yields a
    // new empty file. Only regular files and block devices are accepted.
    // On failure the file stays closed and Error() tells why.
    bool Open(const std::string& name, bool createMissing);
    // Takes an unnamed file holding a decoded save state, with its share of
    // the memory budget, kept until the file is closed.
    void Adopt(ContentFile file)
    {
        Fd = std::move(file.Fd);
        Held = std::move(file.Share);
        Unnamed = Fd.Valid();
        LastError.clear();
    }
    // Takes a second descriptor of the file `other` holds, sharing its
    // share of the memory budget: a decoded file listed twice is held once.
    // False with Error() set when no descriptor can be had.
    bool AdoptSameAs(const InputFile& other);
    void Close();

    bool IsOpen() const { return Fd.Valid(); }
    // Whether it holds an unnamed file of this program's (Adopt), which no
    // other program can write.
    bool IsUnnamedContent() const { return Unnamed; }
    int Descriptor() const { return Fd.Get(); }
    const std::string& Error() const { return LastError; }

    // Current length in bytes, or -1 with Error() set.
    std::int64_t Length();

    // Reads up to `size` bytes at `offset`, retrying short reads until the
    // end of the file. Returns the count read, or -1 with Error() set.
    std::int64_t ReadAt(std::int64_t offset, unsigned char* data, std::size_t size);
    // The same for threads that read one file side by side: the reason of a
    // failure goes to `error`, the file's own Error() is left alone.
    std::int64_t ReadAt(std::int64_t offset, unsigned char* data, std::size_t size, std::string& error) const;

    // What identifies the open file and its contents' last change; two stamps
    // differ when another program wrote, truncated or replaced the file. The
    // status change time (ctime) is kept beside them but left out of ==:
    // chmod and backup tools move it without touching the bytes, and so
    // does a write whose modification time was put back, which only a look
    // at the contents tells apart (RangeChecksums).
    struct Stamp {
        std::uint64_t Device = 0;
        std::uint64_t Inode = 0;
        std::int64_t Size = 0;
        std::int64_t ModifiedSeconds = 0;
        std::int64_t ModifiedNanoseconds = 0;
        std::int64_t ChangedSeconds = 0;
        std::int64_t ChangedNanoseconds = 0;
        bool operator==(const Stamp& other) const
        {
            return Device == other.Device && Inode == other.Inode && Size == other.Size &&
                   ModifiedSeconds == other.ModifiedSeconds && ModifiedNanoseconds == other.ModifiedNanoseconds;
        }
        // The status change time differs.
        bool StatusChangedSince(const Stamp& earlier) const
        {
            return ChangedSeconds != earlier.ChangedSeconds || ChangedNanoseconds != earlier.ChangedNanoseconds;
        }
    };
    // The open file's stamp, or nothing when it cannot be read.
    std::optional<Stamp> CurrentStamp() const;
    // The stamp of the file that `path` names now, or nothing.
    static std::optional<Stamp> PathStamp(const std::string& path);

    // True when `path` names this very file (same device and inode), also
    // through another spelling, a symbolic link or a hard link.
    bool IsSameFileAs(const std::string& path) const;
    bool IsSameFileAsDescriptor(int fd) const;

private:
    UniqueFd Fd;
    std::shared_ptr<MemoryShare> Held;
    bool Unnamed = false;
    std::string LastError;
};

} // namespace marvek
