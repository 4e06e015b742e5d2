/*
 * Puts a layer's bytes in an anonymous file and reads a descriptor's bytes back into memory, with
 * system errors turned into text.
 */
#include "patch/layer_file.h"

#include <cerrno>
#include <limits>

namespace marvek {

UniqueFd LayerFile::Holding(const StateBytes& bytes, std::string& error)
{
    UniqueFd file = CreateAnonymousFile("marvek-patch");
    if (!file.Valid() || !WriteAll(file.Get(), bytes.data(), bytes.size())) {
        // errno is read before `file` is closed on return, which could change it.
        error = "a temporary file cannot be made: " + SystemReason(errno);
        return UniqueFd();
    }
    return file;
}

bool LayerFile::Read(int fd, std::uint64_t size, StateBytes& bytes, std::string& error)
{
    if (size > std::numeric_limits<std::size_t>::max() / 2) {
        error = "the content is too large to hold in memory";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    const std::int64_t got = ReadFullAt(fd, 0, bytes.data(), bytes.size());
    if (got < 0) {
        error = "cannot read the file: " + SystemReason(errno);
        return false;
    }
    // A short read gave fewer bytes than `size`; `bytes` stays resized then, so it counts only on
    // true.
    if (static_cast<std::uint64_t>(got) != size) {
        error = "the file changed while it was read";
        return false;
    }
    return true;
}

} // namespace marvek
