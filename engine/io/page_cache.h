#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace marvek {

// Reads small pieces of one open file, such as the values of the rows on
// screen, through a few cached pages. It reads the descriptor with pread
// and keeps its own error, so that it may read a file that a scan on
// another thread reads at the same time.
class PageCache {
public:
    static constexpr std::size_t PageBytes = 4096;
    static constexpr std::size_t Slots = 64;

    PageCache() = default;
    explicit PageCache(int fd) : Fd(fd) {}

    // Copies `size` bytes at `offset` to `out`; bytes past the end of the
    // file are 0. Returns how many came from the file, or -1 when a read
    // failed (Error() tells why; `out` is then all 0).
    std::int64_t Read(std::int64_t offset, unsigned char* out, std::size_t size);
    // Forgets every cached page (the file may have changed).
    void Clear();
    const std::string& Error() const { return LastError; }

private:
    struct Page {
        std::int64_t Index = -1;
        std::size_t Bytes = 0;
        std::array<unsigned char, PageBytes> Data{};
    };
    const Page* Load(std::int64_t index);

    int Fd = -1;
    std::unique_ptr<Page[]> Pages;
    std::string LastError;
};

} // namespace marvek
