// pread-memcmp [--all] [--threads T] FILE1 FILE2: the fastest plain way this
// machine has to tell whether two files are equal. Both files are read with
// pread in 1 MiB blocks into page-aligned buffers and compared with memcmp.
// It is the yardstick for the scan's speed, not a tool for users.
//
// It stops at the first differing block and names the first differing byte,
// counted from 1, like cmp. With --all it reads both files to the end of the
// shorter one and prints how many blocks differ, so that its time is that of
// a whole pass over files that differ.
//
// With --threads T (default 1) the common length is cut into T stretches of
// whole blocks, and T threads each pread and memcmp their own stretch, with
// buffers of their own: the yardstick for the threaded scan. Without --all a
// thread stops at its first differing block, and at the block where an
// earlier stretch's difference already decides the answer. `--threads 1` is
// the one loop above, unchanged.
//
// Exit status as for cmp: 0 when the files are equal, 1 when they differ,
// 2 on an error.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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

struct Options {
    bool All = false;
    int Threads = 1;
    const char* Name1 = nullptr;
    const char* Name2 = nullptr;
};

bool ParseOptions(int argc, char** argv, Options& options)
{
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (std::strcmp(argv[i], "--all") == 0) {
            options.All = true;
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long threads = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || threads < 1 || threads > 256) {
                return false;
            }
            options.Threads = static_cast<int>(threads);
        } else {
            return false;
        }
    }
    if (argc - i != 2) {
        return false;
    }
    options.Name1 = argv[i];
    options.Name2 = argv[i + 1];
    return true;
}

struct Block {
    unsigned char* Data = static_cast<unsigned char*>(std::aligned_alloc(Alignment, BlockBytes));
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { std::free(Data); }
};

// The loop of one thread over the whole files.
int CompareInOne(const Options& options, int fd1, int fd2)
{
    Block block1;
    Block block2;
    if (block1.Data == nullptr || block2.Data == nullptr) {
        std::fputs("pread-memcmp: out of memory\n", stderr);
        return 2;
    }
    int status = 0;
    long long differingBlocks = 0;
    for (long long offset = 0;; offset += static_cast<long long>(BlockBytes)) {
        const long long got1 = marvek::ReadFullAt(fd1, offset, block1.Data, BlockBytes);
        if (got1 < 0) {
            status = Fail("cannot read", options.Name1);
            break;
        }
        const long long got2 = marvek::ReadFullAt(fd2, offset, block2.Data, BlockBytes);
        if (got2 < 0) {
            status = Fail("cannot read", options.Name2);
            break;
        }
        const auto common = static_cast<std::size_t>(got1 < got2 ? got1 : got2);
        if (std::memcmp(block1.Data, block2.Data, common) != 0) {
            status = 1;
            if (options.All) {
                ++differingBlocks;
            } else {
                const std::size_t at = FirstDifference(block1.Data, block2.Data, common);
                std::printf("%s %s differ: byte %lld\n", options.Name1, options.Name2,
                            offset + static_cast<long long>(at) + 1);
                break;
            }
        }
        if (got1 != got2) {
            std::printf("pread-memcmp: EOF on %s after byte %lld\n", got1 < got2 ? options.Name1 : options.Name2,
                        offset + static_cast<long long>(common));
            status = 1;
            break;
        }
        if (static_cast<std::size_t>(got1) < BlockBytes) {
            break;
        }
    }
    if (options.All && status != 2) {
        std::printf("%lld differing blocks of 1 MiB\n", differingBlocks);
    }
    return status;
}

// What one thread found in its stretch.
struct Stretch {
    long long Begin = 0;
    long long End = 0;
    long long FirstDiffering = -1;  // the first differing byte's offset
    long long DifferingBlocks = 0;
    int Errno = 0;                  // of a failed read
    const char* FailedName = nullptr;
};

void CompareStretch(const Options& options, int fd1, int fd2, Stretch& stretch, std::atomic<long long>& earliest)
{
    Block block1;
    Block block2;
    if (block1.Data == nullptr || block2.Data == nullptr) {
        stretch.Errno = ENOMEM;
        stretch.FailedName = options.Name1;
        return;
    }
    for (long long offset = stretch.Begin; offset < stretch.End; offset += static_cast<long long>(BlockBytes)) {
        if (!options.All && offset > earliest.load(std::memory_order_relaxed)) {
            return;  // a difference before this block decides
        }
        const auto want = static_cast<std::size_t>(std::min<long long>(BlockBytes, stretch.End - offset));
        const long long got1 = marvek::ReadFullAt(fd1, offset, block1.Data, want);
        const long long got2 = got1 < 0 ? 0 : marvek::ReadFullAt(fd2, offset, block2.Data, want);
        if (got1 < 0 || got2 < 0 || static_cast<std::size_t>(got1) != want || static_cast<std::size_t>(got2) != want) {
            stretch.Errno = got1 < 0 || got2 < 0 ? errno : EIO;
            stretch.FailedName = got1 < 0 || static_cast<std::size_t>(got1) != want ? options.Name1 : options.Name2;
            return;
        }
        if (std::memcmp(block1.Data, block2.Data, want) != 0) {
            ++stretch.DifferingBlocks;
            if (stretch.FirstDiffering < 0) {
                stretch.FirstDiffering = offset + static_cast<long long>(FirstDifference(block1.Data, block2.Data, want));
                long long seen = earliest.load();
                while (stretch.FirstDiffering < seen && !earliest.compare_exchange_weak(seen, stretch.FirstDiffering)) {
                }
            }
            if (!options.All) {
                return;
            }
        }
    }
}

// T threads over stretches of whole blocks of the common length.
int CompareInThreads(const Options& options, int fd1, int fd2)
{
    const long long length1 = marvek::FileLength(fd1);
    if (length1 < 0) {
        return Fail("cannot read", options.Name1);
    }
    const long long length2 = marvek::FileLength(fd2);
    if (length2 < 0) {
        return Fail("cannot read", options.Name2);
    }
    const long long common = std::min(length1, length2);
    const auto block = static_cast<long long>(BlockBytes);
    const long long blocks = (common + block - 1) / block;
    std::vector<Stretch> stretches(static_cast<std::size_t>(options.Threads));
    for (std::size_t t = 0; t < stretches.size(); ++t) {
        const auto n = static_cast<long long>(stretches.size());
        const auto k = static_cast<long long>(t);
        stretches[t].Begin = std::min(common, blocks * k / n * block);
        stretches[t].End = std::min(common, blocks * (k + 1) / n * block);
    }
    std::atomic<long long> earliest{common};
    std::vector<std::thread> threads;
    for (Stretch& stretch : stretches) {
        threads.emplace_back([&] { CompareStretch(options, fd1, fd2, stretch, earliest); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    long long differingBlocks = 0;
    for (const Stretch& stretch : stretches) {
        if (stretch.FailedName != nullptr) {
            errno = stretch.Errno;
            return Fail("cannot read", stretch.FailedName);
        }
        differingBlocks += stretch.DifferingBlocks;
    }
    int status = 0;
    if (earliest.load() < common) {
        status = 1;
        if (!options.All) {
            std::printf("%s %s differ: byte %lld\n", options.Name1, options.Name2, earliest.load() + 1);
        }
    }
    if (status == 0 || options.All) {
        if (length1 != length2) {
            std::printf("pread-memcmp: EOF on %s after byte %lld\n", length1 < length2 ? options.Name1 : options.Name2,
                        common);
            status = 1;
        }
    }
    if (options.All) {
        std::printf("%lld differing blocks of 1 MiB\n", differingBlocks);
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs("Usage: pread-memcmp [--all] [--threads T] FILE1 FILE2\n", stderr);
        return 2;
    }
    const marvek::UniqueFd fd1(::open(options.Name1, O_RDONLY | O_CLOEXEC));
    if (!fd1.Valid()) {
        return Fail("cannot open", options.Name1);
    }
    const marvek::UniqueFd fd2(::open(options.Name2, O_RDONLY | O_CLOEXEC));
    if (!fd2.Valid()) {
        return Fail("cannot open", options.Name2);
    }
    return options.Threads == 1 ? CompareInOne(options, fd1.Get(), fd2.Get())
                                : CompareInThreads(options, fd1.Get(), fd2.Get());
}
