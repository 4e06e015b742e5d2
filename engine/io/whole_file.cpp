/*
 * Reads regular files into strings, either whole up to a limit or just their first bytes. Both
 * readers go through OpenRegular, which checks the type on the open descriptor rather than on the
 * path, so the file checked is the file read. The length is found by reading on until a read comes
 * up short, not by asking for the file's size.
 */
#include "io/whole_file.h"

#include "io/posix_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marvek {

namespace {

// Opened without blocking (a FIFO must not hang the caller), then kept only
// when it is a regular file.
UniqueFd OpenRegular(const std::string& path, std::string& reason)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) {
        reason = SystemReason(errno);
        return fd;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        reason = SystemReason(errno);
        return UniqueFd();
    }
    if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        return UniqueFd();
    }
    // O_NONBLOCK was needed only to get past the open; the reads that follow use the descriptor
    // without it.
    ClearNonBlocking(fd.Get());
    return fd;
}

} // namespace

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit, std::string& out,
                                           bool* tooLarge)
{
    out.clear();
    if (tooLarge != nullptr) {
        *tooLarge = false;
    }
    std::string reason;
    UniqueFd fd = OpenRegular(path, reason);
    if (!fd.Valid()) {
        return reason;
    }
    constexpr std::size_t Chunk = std::size_t{1} << 20;
    try {
        for (;;) {
            const std::size_t used = out.size();
            // One byte more than the limit is asked for, so that a file too long shows itself.
            // With a limit of 10 the first read asks for 11: a file of 10 bytes comes up short and
            // is accepted, one of 11 fills the read and is refused.
            const std::size_t room = std::min(Chunk, limit + 1 - used);
            out.resize(used + room);
            const std::int64_t got = ReadFullAt(fd.Get(), static_cast<std::int64_t>(used), out.data() + used, room);
            if (got < 0) {
                // Saved before the string is cleared, so that the reason is that of the read.
                const int error = errno;
                out.clear();
                return SystemReason(error);
            }
            // Drops the zeros that the resize above put where no bytes were read.
            out.resize(used + static_cast<std::size_t>(got));
            if (out.size() > limit) {
                out.clear();
                // Clearing alone would keep the memory, which may be as large as the limit.
                out.shrink_to_fit();
                if (tooLarge != nullptr) {
                    *tooLarge = true;
                }
                return std::string("it is larger than ") + std::to_string(limit) + " bytes";
            }
            if (static_cast<std::size_t>(got) < room) {
                return std::nullopt;
            }
        }
    } catch (const std::bad_alloc&) {
        // A failed resize leaves the blocks read so far in place; they are dropped so that a
        // failure never returns part of a file.
        out.clear();
        return std::string("there is not enough memory to read it");
    }
}

// The reason from OpenRegular is dropped here: callers learn only that there are no bytes. An
// empty file gives an empty string, not nothing.
std::optional<std::string> ReadFilePrefix(const std::string& path, std::size_t count)
{
    std::string reason;
    UniqueFd fd = OpenRegular(path, reason);
    if (!fd.Valid()) {
        return std::nullopt;
    }
    std::string bytes(count, '\0');
    const std::int64_t got = ReadFullAt(fd.Get(), 0, bytes.data(), count);
    if (got < 0) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

} // namespace marvek
