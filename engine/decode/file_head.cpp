/*
 * Loads a file's first bytes into a FileHead and compares them with a format's magic.
 */
#include "decode/file_head.h"

#include "io/posix_io.h"

#include <cstring>

namespace marvek {

FileHead FileHead::Read(int fd, std::uint64_t size)
{
    FileHead head;
    head.Fd = fd;
    head.Size = size;
    head.Bytes.resize(MostBytes);
    const std::int64_t got = ReadFullAt(fd, 0, head.Bytes.data(), head.Bytes.size());
    // A failed read leaves no bytes, so StartsWith then refuses every magic that is not empty.
    head.Bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return head;
}

bool FileHead::StartsWith(std::string_view magic) const
{
    return Bytes.size() >= magic.size() && std::memcmp(Bytes.data(), magic.data(), magic.size()) == 0;
}

} // namespace marvek
