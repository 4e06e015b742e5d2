#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace marvek {

// The first few KiB of a file, read once for every format to bid on, with
// the file itself for the formats that look further (a PNG's chunk headers).
struct FileHead {
    static constexpr std::size_t MostBytes = 4096;

    int Fd = -1;
    std::uint64_t Size = 0;
    // The first MostBytes bytes; fewer for a shorter file, none when the
    // file cannot be read.
    std::vector<unsigned char> Bytes;

    static FileHead Read(int fd, std::uint64_t size);

    bool StartsWith(std::string_view magic) const;
};

} // namespace marvek
