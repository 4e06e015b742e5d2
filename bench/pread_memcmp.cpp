// pread-memcmp [--all] FILE1 FILE2: the fastest plain way this machine has
// to tell whether two files are equal. Both files are read with pread in
// 1 MiB blocks into page-aligned buffers and compared with memcmp. It is the
// yardstick for the scan's speed, not a tool for users.
//
// It stops at the first differing block and names the first differing byte,
// counted from 1, like cmp. With --all it reads both files to the end of the
// shorter one and prints how many blocks differ, so that its time is that of
// a whole pass over files that differ.
//
// Exit status as for cmp: 0 when the files are equal, 1 when they differ,
// 2 on an error.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "io/posix_io.h"

namespace {

constexpr std::size_t BlockBytes = std::size_t{1} << 20;
constexpr std::size_t Alignment = 4096;

int Fail(const char* what, const char* name)
{
    std::fprintf(stderr, "pread-memcmp: %s %s: %s\n", what, name, std::strerror(errno));
    return 2;
}

std::size_t FirstDifference(const unsigned char* a, const unsigned char* b, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) {
        ++i;
    }
    return i;
}

} // namespace

int main(int argc, char** argv)
{
    const bool all = argc == 4 && std::strcmp(argv[1], "--all") == 0;
    if (argc != (all ? 4 : 3)) {
        std::fputs("Usage: pread-memcmp [--all] FILE1 FILE2\n", stderr);
        return 2;
    }
    char* const name1 = argv[all ? 2 : 1];
    char* const name2 = argv[all ? 3 : 2];
    const int fd1 = ::open(name1, O_RDONLY | O_CLOEXEC);
    if (fd1 < 0) {
        return Fail("cannot open", name1);
    }
    const int fd2 = ::open(name2, O_RDONLY | O_CLOEXEC);
    if (fd2 < 0) {
        return Fail("cannot open", name2);
    }
    auto* block1 = static_cast<unsigned char*>(std::aligned_alloc(Alignment, BlockBytes));
    auto* block2 = static_cast<unsigned char*>(std::aligned_alloc(Alignment, BlockBytes));
    if (block1 == nullptr || block2 == nullptr) {
        std::fputs("pread-memcmp: out of memory\n", stderr);
        return 2;
    }

    int status = 0;
    long long differingBlocks = 0;
    for (long long offset = 0;; offset += static_cast<long long>(BlockBytes)) {
        const long long got1 = marvek::ReadFullAt(fd1, offset, block1, BlockBytes);
        if (got1 < 0) {
            status = Fail("cannot read", name1);
            break;
        }
        const long long got2 = marvek::ReadFullAt(fd2, offset, block2, BlockBytes);
        if (got2 < 0) {
            status = Fail("cannot read", name2);
            break;
        }
        const auto common = static_cast<std::size_t>(got1 < got2 ? got1 : got2);
        if (std::memcmp(block1, block2, common) != 0) {
            status = 1;
            if (all) {
                ++differingBlocks;
            } else {
                const std::size_t at = FirstDifference(block1, block2, common);
                std::printf("%s %s differ: byte %lld\n", name1, name2, offset + static_cast<long long>(at) + 1);
                break;
            }
        }
        if (got1 != got2) {
            std::printf("pread-memcmp: EOF on %s after byte %lld\n", got1 < got2 ? name1 : name2,
                        offset + static_cast<long long>(common));
            status = 1;
            break;
        }
        if (static_cast<std::size_t>(got1) < BlockBytes) {
            break;
        }
    }
    if (all && status != 2) {
        std::printf("%lld differing blocks of 1 MiB\n", differingBlocks);
    }
    std::free(block1);
    std::free(block2);
    ::close(fd1);
    ::close(fd2);
    return status;
}
