/*
 * Decodes a whole xz file into a StreamedContent whose size is fixed beforehand. Open takes that
 * size from the indexes, creates the stream and starts it with a function that runs DecodeInto.
 * DecodeInto then loops: read compressed bytes, ask the stream for room, decode into it, commit
 * what was written. It returns nothing on success and the reason as text otherwise.
 */
#include "decode/streams/xz_stream.h"

#include "decode/streams/xz_codec.h"
#include "decode/streams/xz_file_index.h"
#include "io/posix_io.h"
#include "io/range_input.h"

#include <lzma.h>

#include <optional>
#include <string>
#include <vector>

namespace marvek {

namespace {

constexpr std::size_t InputBlock = std::size_t{256} << 10;

struct LzmaEnd {
    void operator()(lzma_stream* stream) const { lzma_end(stream); }
};

// The decoded size of every stream of the file, from their indexes; null
// where they cannot be read.
std::optional<std::uint64_t> IndexedSize(int fd, std::uint64_t size)
{
    const XzFileIndex::Index index = XzFileIndex::Read(fd, size);
    if (!index) {
        return std::nullopt;
    }
    return lzma_index_uncompressed_size(index.get());
}

std::optional<std::string> DecodeInto(StreamedContent& stream, int fd, std::uint64_t size, const DecodeOptions& options)
{
    lzma_stream xz = LZMA_STREAM_INIT;
    // With LZMA_CONCATENATED the decoder goes on past the end of one stream to the next, so it
    // reports LZMA_STREAM_END only after being told that the input is finished.
    if (lzma_stream_decoder(&xz, XzCodec::MemoryLimit, LZMA_CONCATENATED) != LZMA_OK) {
        lzma_end(&xz);
        return "liblzma cannot start (out of memory)";
    }
    const std::unique_ptr<lzma_stream, LzmaEnd> owner(&xz);
    RangeInput input(fd, 0, size, InputBlock);
    RangeDecodeResult read;
    for (;;) {
        if (options.Cancel != nullptr && options.Cancel->load(std::memory_order_relaxed)) {
            return "the decoding was cancelled";
        }
        if (xz.avail_in == 0 && !input.Done()) {
            const std::int64_t got = input.Next(read);
            if (got < 0) {
                return read.Message;
            }
            xz.next_in = input.Data();
            xz.avail_in = static_cast<std::size_t>(got);
        }
        std::size_t room = 0;
        unsigned char* at = stream.Room(room);
        if (at == nullptr) {
            return "the decoding was stopped";
        }
        xz.next_out = at;
        xz.avail_out = room;
        // LZMA_FINISH must wait until the last block is used up. Without it a complete file would
        // never reach LZMA_STREAM_END.
        const lzma_ret status = lzma_code(&xz, xz.avail_in == 0 && input.Done() ? LZMA_FINISH : LZMA_RUN);
        // Committed before the status is looked at, since the last call can both write bytes and
        // end the stream: room 4,096 with 1,000 left over commits 3,096.
        stream.Commit(room - xz.avail_out);
        if (status == LZMA_STREAM_END) {
            return std::nullopt;
        }
        if (status != LZMA_OK) {
            return "the xz data is damaged (liblzma error " + std::to_string(static_cast<int>(status)) + ")";
        }
    }
}

} // namespace

std::unique_ptr<StreamedContent> XzStream::Open(int fd, std::uint64_t size, const DecodeOptions& options)
{
    const std::optional<std::uint64_t> content = IndexedSize(fd, size);
    if (!content || *content == 0 || *content > options.Limit) {
        return nullptr;
    }
    auto stream = std::make_unique<StreamedContent>(
        *content, DecodedLayer{.Kind = ContainerKind::Xz, .Description = "xz", .Packing = Compression::Xz});
    // The function keeps its own options, but the Cancel flag they point to and `fd` are still the
    // caller's and must stay valid while it runs.
    const DecodeOptions copy = options;
    if (!stream->Start([fd, size, copy](StreamedContent& into) { return DecodeInto(into, fd, size, copy); })) {
        return nullptr;
    }
    return stream;
}

} // namespace marvek
