#pragma once

#include <lzma.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace marvek {

// The indexes of an xz file, read by liblzma's file information decoder
// (the headers, footers and indexes alone, seeking between them): the
// decoded size before decoding, and what an index says when the stream
// decoder finds that it does not match the blocks.
class XzFileIndex {
public:
    struct End {
        void operator()(lzma_index* index) const { lzma_index_end(index, nullptr); }
    };
    using Index = std::unique_ptr<lzma_index, End>;

    // The combined index of every stream of the file; null where it cannot
    // be read.
    static Index Read(int fd, std::uint64_t size);

    // Why the stream at `streamStart` failed at `failedAt` (a file offset)
    // after its blocks yielded `decoded` bytes, when the failure lies in its
    // index: "its index says the stream holds 396,312 bytes, but its blocks
    // hold 397,312". Nothing for a failure in a block, or an index that
    // cannot be read.
    static std::optional<std::string> Mismatch(int fd, std::uint64_t size, std::uint64_t streamStart,
                                               std::uint64_t failedAt, std::uint64_t decoded);
};

} // namespace marvek
