#include "decode/range_copier.h"

#include "io/posix_io.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace marvek {

std::string RangeCopier::Copy(int fd, std::uint64_t offset, std::uint64_t length, ContentWriter& writer, bool& stopped)
{
    stopped = false;
    if (!writer.WithinLimit(length)) {
        stopped = true;
        return {};
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, std::uint64_t{1} << 20)));
    std::uint64_t done = 0;
    while (done < length) {
        if (writer.CancelRequested()) {
            stopped = true;
            return {};
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length - done));
        const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(offset + done), buffer.data(), want);
        if (got < 0) {
            return "cannot read the file: " + SystemReason(errno);
        }
        if (static_cast<std::size_t>(got) < want) {
            return "the file ended while it was read";
        }
        if (!writer.Append(buffer.data(), want)) {
            stopped = true;
            return {};
        }
        done += want;
    }
    return {};
}

} // namespace marvek
