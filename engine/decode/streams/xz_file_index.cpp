/*
 * Gathers the indexes of an xz file and uses them to explain a failed decode. Read feeds liblzma's
 * file information decoder, following its seek requests, and hands the combined index to the
 * caller, who then owns it. Mismatch calls Read, finds the stream by its start offset and answers
 * only for failures that lie past that stream's last block.
 */
#include "decode/streams/xz_file_index.h"

#include "decode/streams/xz_codec.h"
#include "io/posix_io.h"
#include "text/byte_count_text.h"

#include <algorithm>
#include <vector>

namespace marvek {

namespace {

// The file information decoder reads little: the header, the footers and
// indexes, and seeks between them.
constexpr std::size_t InfoBlock = std::size_t{64} << 10;

// Frees what liblzma allocated behind the stream; the lzma_stream itself is a local variable and
// must not be deleted.
struct LzmaEnd {
    void operator()(lzma_stream* stream) const { lzma_end(stream); }
};

} // namespace

XzFileIndex::Index XzFileIndex::Read(int fd, std::uint64_t size)
{
    lzma_stream info = LZMA_STREAM_INIT;
    lzma_index* index = nullptr;
    if (lzma_file_info_decoder(&info, &index, XzCodec::MemoryLimit, size) != LZMA_OK) {
        lzma_end(&info);
        return nullptr;
    }
    const std::unique_ptr<lzma_stream, LzmaEnd> owner(&info);
    std::vector<unsigned char> block(InfoBlock);
    std::uint64_t position = 0;  // the file offset of the next byte to read
    for (;;) {
        if (info.avail_in == 0 && position < size) {
            const std::int64_t got =
                ReadFullAt(fd, static_cast<std::int64_t>(position), block.data(),
                           static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - position)));
            if (got <= 0) {
                return nullptr;
            }
            position += static_cast<std::uint64_t>(got);
            info.next_in = block.data();
            info.avail_in = static_cast<std::size_t>(got);
        }
        const lzma_ret status = lzma_code(&info, info.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
        if (status == LZMA_SEEK_NEEDED) {
            // Input still in the block belongs to the old place, so it is dropped and the next
            // pass reads at the new offset.
            position = info.seek_pos;
            info.avail_in = 0;
            continue;
        }
        if (status == LZMA_STREAM_END) {
            return Index(index);
        }
        if (status != LZMA_OK) {
            return nullptr;
        }
    }
}

std::optional<std::string> XzFileIndex::Mismatch(int fd, std::uint64_t size, std::uint64_t streamStart,
                                                 std::uint64_t failedAt, std::uint64_t decoded)
{
    const Index index = Read(fd, size);
    if (!index) {
        return std::nullopt;
    }
    lzma_index_iter iter;
    lzma_index_iter_init(&iter, index.get());
    std::optional<std::uint64_t> said;
    std::uint64_t blocksEnd = 0;
    // The call returns true once no block is left. It passes over streams without blocks, so for
    // such a stream `said` stays empty.
    while (!lzma_index_iter_next(&iter, LZMA_INDEX_ITER_BLOCK)) {
        if (iter.stream.compressed_offset == streamStart) {
            said = iter.stream.uncompressed_size;
            blocksEnd = std::max<std::uint64_t>(blocksEnd, iter.block.compressed_file_offset + iter.block.total_size);
        }
    }
    // With blocks ending at offset 1,000, a failure at 990 lies in a block and gives nothing,
    // while one at 1,004 is put down to the index.
    if (!said || failedAt < blocksEnd) {
        return std::nullopt;
    }
    if (*said == decoded) {
        return std::string("its index does not match its blocks");
    }
    return "its index says the stream holds " + GroupedCount(*said) + " bytes, but its blocks hold " +
           GroupedCount(decoded);
}

} // namespace marvek
