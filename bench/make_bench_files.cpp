// marvek-bench-files: writes a pair of input files for the benchmarks, the
// same bytes for the same arguments on every machine.
//
//   marvek-bench-files FILE1 FILE2 SIZE PER_MILLION SEED
//       FILE1 holds SIZE random bytes; FILE2 is a copy in which each byte
//       differs from FILE1's with a chance of PER_MILLION in a million.
//   marvek-bench-files --sparse FILE1 FILE2 SIZE COUNT SEED
//       Two sparse files of SIZE zero bytes; FILE2 holds COUNT non-zero bytes
//       at random offsets. They take almost no disk space.
//   marvek-bench-files --packable FILE1 FILE2 SIZE SEED
//       A pair that packs as save states do: 64 KiB blocks of zeros (half),
//       of small counters (a third) and of random bytes; FILE2 changes one
//       byte in a thousand of FILE1's counters and random blocks.
//   marvek-bench-files --states PREFIX COUNT SIZE SEED
//       COUNT save-state-like files PREFIX.1 ... PREFIX.COUNT of SIZE bytes:
//       random bytes that stay the same in every state, except for a
//       "work RAM" region (the first sixteenth) in which each state moves
//       half of the bytes down by 1 to 3 from the state before it.
//
// Prints how many bytes differ. Exit status 0, or 2 on an error.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "io/posix_io.h"

namespace {

constexpr std::size_t BlockBytes = std::size_t{1} << 20;

int Fail(const std::string& what, const char* name)
{
    std::fprintf(stderr, "marvek-bench-files: %s %s: %s\n", what.c_str(), name, std::strerror(errno));
    return 2;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size, std::int64_t offset)
{
    return marvek::WriteAllAt(fd, offset, data, size);
}

// Creates both files, empty; false after printing why.
bool CreatePair(const char* name1, const char* name2, int& fd1, int& fd2)
{
    fd1 = ::open(name1, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd1 < 0) {
        Fail("cannot create", name1);
        return false;
    }
    fd2 = ::open(name2, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd2 < 0) {
        Fail("cannot create", name2);
        return false;
    }
    return true;
}

bool ParseNumber(const char* text, std::uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

int WriteRandomPair(const char* name1, const char* name2, std::uint64_t size, std::uint64_t perMillion,
                    std::uint64_t seed)
{
    int fd1 = -1;
    int fd2 = -1;
    if (!CreatePair(name1, name2, fd1, fd2)) {
        return 2;
    }
    std::mt19937_64 contents(seed);
    std::mt19937_64 changes(seed ^ 0x9E3779B97F4A7C15ULL);
    std::vector<unsigned char> block1(BlockBytes);
    std::vector<unsigned char> block2(BlockBytes);
    std::uint64_t differing = 0;
    for (std::uint64_t offset = 0; offset < size; offset += BlockBytes) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(BlockBytes, size - offset));
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t r = contents();
            std::memcpy(block1.data() + i, &r, std::min<std::size_t>(8, n - i));
        }
        std::memcpy(block2.data(), block1.data(), n);
        if (perMillion > 0) {
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t r = changes();
                if (r % 1000000 < perMillion) {
                    // Never 0, so the byte really changes.
                    block2[i] = static_cast<unsigned char>(block1[i] ^ (1 + (r >> 32) % 255));
                    ++differing;
                }
            }
        }
        if (!WriteAll(fd1, block1.data(), n, static_cast<std::int64_t>(offset))) {
            return Fail("cannot write", name1);
        }
        if (!WriteAll(fd2, block2.data(), n, static_cast<std::int64_t>(offset))) {
            return Fail("cannot write", name2);
        }
    }
    if (::close(fd1) != 0) {
        return Fail("cannot write", name1);
    }
    if (::close(fd2) != 0) {
        return Fail("cannot write", name2);
    }
    std::printf("%s %s: %llu bytes, %llu differing\n", name1, name2, static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(differing));
    return 0;
}

int WriteSparsePair(const char* name1, const char* name2, std::uint64_t size, std::uint64_t count,
                    std::uint64_t seed)
{
    int fd1 = -1;
    int fd2 = -1;
    if (!CreatePair(name1, name2, fd1, fd2)) {
        return 2;
    }
    if (::ftruncate(fd1, static_cast<off_t>(size)) != 0) {
        return Fail("cannot size", name1);
    }
    if (::ftruncate(fd2, static_cast<off_t>(size)) != 0) {
        return Fail("cannot size", name2);
    }
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t k = 0; k < count && size > 0; ++k) {
        offsets.push_back(random() % size);
    }
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (const std::uint64_t offset : offsets) {
        const auto byte = static_cast<unsigned char>(1 + random() % 255);
        if (!WriteAll(fd2, &byte, 1, static_cast<std::int64_t>(offset))) {
            return Fail("cannot write", name2);
        }
    }
    ::close(fd1);
    if (::close(fd2) != 0) {
        return Fail("cannot write", name2);
    }
    std::printf("%s %s: %llu bytes (sparse), %zu differing\n", name1, name2, static_cast<unsigned long long>(size),
                offsets.size());
    return 0;
}

int WritePackablePair(const char* name1, const char* name2, std::uint64_t size, std::uint64_t seed)
{
    int fd1 = -1;
    int fd2 = -1;
    if (!CreatePair(name1, name2, fd1, fd2)) {
        return 2;
    }
    constexpr std::size_t Block = 64 * 1024;
    std::mt19937_64 random(seed);
    std::vector<unsigned char> one(Block);
    std::vector<unsigned char> two(Block);
    for (std::uint64_t offset = 0; offset < size; offset += Block) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(Block, size - offset));
        const std::uint64_t kind = random() % 6;
        for (std::size_t i = 0; i < n; ++i) {
            one[i] = kind < 3 ? 0 : kind < 5 ? static_cast<unsigned char>((i / 16 + offset / Block) % 16) : static_cast<unsigned char>(random());
        }
        std::memcpy(two.data(), one.data(), n);
        for (std::size_t i = 0; i < n && kind >= 3; ++i) {
            if (random() % 1000 == 0) {
                two[i] = static_cast<unsigned char>(one[i] + 1);
            }
        }
        if (!WriteAll(fd1, one.data(), n, static_cast<std::int64_t>(offset)) ||
            !WriteAll(fd2, two.data(), n, static_cast<std::int64_t>(offset))) {
            return Fail("cannot write", name1);
        }
    }
    if (::close(fd1) != 0 || ::close(fd2) != 0) {
        return Fail("cannot write", name1);
    }
    std::printf("%s %s: %llu bytes, packable\n", name1, name2, static_cast<unsigned long long>(size));
    return 0;
}

int WriteStates(const std::string& prefix, std::uint64_t count, std::uint64_t size, std::uint64_t seed)
{
    const std::uint64_t ram = size / 16;
    std::vector<int> fds;
    for (std::uint64_t k = 1; k <= count; ++k) {
        const std::string name = prefix + "." + std::to_string(k);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return Fail("cannot create", name.c_str());
        }
        fds.push_back(fd);
    }
    std::mt19937_64 contents(seed);
    std::mt19937_64 changes(seed ^ 0x9E3779B97F4A7C15ULL);
    std::vector<unsigned char> block(BlockBytes);
    for (std::uint64_t offset = 0; offset < size; offset += BlockBytes) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(BlockBytes, size - offset));
        for (std::size_t i = 0; i < n; i += 8) {
            const std::uint64_t r = contents();
            std::memcpy(block.data() + i, &r, std::min<std::size_t>(8, n - i));
        }
        for (std::uint64_t k = 0; k < count; ++k) {
            if (k > 0 && offset < ram) {
                const auto end = static_cast<std::size_t>(std::min<std::uint64_t>(n, ram - offset));
                for (std::size_t i = 0; i < end; ++i) {
                    const std::uint64_t r = changes();
                    if (r & 1) {
                        block[i] = static_cast<unsigned char>(block[i] - 1 - (r >> 1) % 3);
                    }
                }
            }
            if (!WriteAll(fds[k], block.data(), n, static_cast<std::int64_t>(offset))) {
                return Fail("cannot write", prefix.c_str());
            }
        }
    }
    for (const int fd : fds) {
        if (::close(fd) != 0) {
            return Fail("cannot write", prefix.c_str());
        }
    }
    std::printf("%s.1 ... %s.%llu: %llu bytes each\n", prefix.c_str(), prefix.c_str(),
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(size));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--packable") == 0) {
        std::uint64_t size = 0;
        std::uint64_t seed = 0;
        if (!ParseNumber(argv[4], size) || !ParseNumber(argv[5], seed)) {
            std::fputs("Usage: marvek-bench-files --packable FILE1 FILE2 SIZE SEED\n", stderr);
            return 2;
        }
        return WritePackablePair(argv[2], argv[3], size, seed);
    }
    if (argc == 6 && std::strcmp(argv[1], "--states") == 0) {
        std::uint64_t count = 0;
        std::uint64_t size = 0;
        std::uint64_t seed = 0;
        if (!ParseNumber(argv[3], count) || !ParseNumber(argv[4], size) || !ParseNumber(argv[5], seed) || count < 1) {
            std::fputs("Usage: marvek-bench-files --states PREFIX COUNT SIZE SEED\n", stderr);
            return 2;
        }
        return WriteStates(argv[2], count, size, seed);
    }
    const bool sparse = argc == 7 && std::strcmp(argv[1], "--sparse") == 0;
    const int first = sparse ? 2 : 1;
    std::uint64_t size = 0;
    std::uint64_t amount = 0;
    std::uint64_t seed = 0;
    if (argc != first + 5 || !ParseNumber(argv[first + 2], size) || !ParseNumber(argv[first + 3], amount) ||
        !ParseNumber(argv[first + 4], seed) || (!sparse && amount > 1000000)) {
        std::fputs("Usage: marvek-bench-files FILE1 FILE2 SIZE PER_MILLION SEED\n"
                   "       marvek-bench-files --sparse FILE1 FILE2 SIZE COUNT SEED\n"
                   "       marvek-bench-files --states PREFIX COUNT SIZE SEED\n",
                   stderr);
        return 2;
    }
    if (sparse) {
        return WriteSparsePair(argv[first], argv[first + 1], size, amount, seed);
    }
    return WriteRandomPair(argv[first], argv[first + 1], size, amount, seed);
}
