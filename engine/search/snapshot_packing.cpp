/*
 * Turns a snapshot into one zstd frame and back. Pack streams the snapshot through fixed-size
 * buffers into a string, so just the packed form is held whole in memory. Unpack decompresses into
 * one block, checks length and checksum, and then gives the bytes to the store, so nothing reaches
 * the store before it has been verified. Failures come back as text that the caller can show.
 */
#include "search/snapshot_packing.h"

#include "io/posix_io.h"

#include <zstd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <vector>

namespace marvek {

namespace {

// Deleters for the zstd contexts, so that each early return and exception below frees them.
struct FreeCompressor {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct FreeDecompressor {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

} // namespace

std::optional<std::string> SnapshotPacking::Pack(const StateSnapshot& snapshot, std::string& packed,
                                                 const std::atomic<bool>* cancel)
{
    packed.clear();
    std::unique_ptr<ZSTD_CCtx, FreeCompressor> context(ZSTD_createCCtx());
    if (!context) {
        return std::string("there is not enough memory to pack it");
    }
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, 3);
    // Adds zstd's own checksum to the frame, so that decompression can report damaged content by
    // itself.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    // Puts the size in the frame header; zstd also reports an error if the bytes fed in do not add
    // up to it.
    ZSTD_CCtx_setPledgedSrcSize(context.get(), static_cast<unsigned long long>(snapshot.Size()));
    try {
        std::vector<char> in(ZSTD_CStreamInSize());
        std::vector<char> out(ZSTD_CStreamOutSize());
        std::int64_t at = 0;
        for (;;) {
            if (cancel != nullptr && cancel->load()) {
                packed.clear();
                return std::string("cancelled");
            }
            // For an empty snapshot `want` is 0, the first round is also the last, and a valid
            // empty frame is still written.
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(in.size()), snapshot.Size() - at));
            const std::int64_t got = want == 0 ? 0 : snapshot.ReadAt(at, in.data(), want);
            if (got < 0) {
                packed.clear();
                return "cannot be read: " + SystemReason(errno);
            }
            at += got;
            const bool last = at >= snapshot.Size();
            ZSTD_inBuffer input{in.data(), static_cast<std::size_t>(got), 0};
            bool finished = false;
            // One input piece may need several output buffers. Before the last piece it is enough
            // that zstd has taken all input, as it may hold bytes back; on the last one the loop
            // runs until zstd reports 0 bytes left to flush, or the frame would lack its end.
            while (!finished) {
                ZSTD_outBuffer output{out.data(), out.size(), 0};
                const std::size_t left =
                    ZSTD_compressStream2(context.get(), &output, &input, last ? ZSTD_e_end : ZSTD_e_continue);
                if (ZSTD_isError(left)) {
                    packed.clear();
                    return std::string("cannot be packed: ") + ZSTD_getErrorName(left);
                }
                packed.append(out.data(), output.pos);
                finished = last ? left == 0 : input.pos == input.size;
            }
            if (last) {
                return std::nullopt;
            }
        }
    } catch (const std::bad_alloc&) {
        // A partly built frame is dropped here as on the other failures, so `packed` is either a
        // whole frame or empty.
        packed.clear();
        return std::string("there is not enough memory to pack it");
    }
}

SnapshotStore::Taken SnapshotPacking::Unpack(SnapshotStore& store, std::string_view packed, std::int64_t size,
                                             const ContentChecksum& sum)
{
    SnapshotStore::Taken taken;
    std::unique_ptr<ZSTD_DCtx, FreeDecompressor> context(ZSTD_createDCtx());
    std::vector<unsigned char> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size) + 1);
    } catch (const std::bad_alloc&) {
        taken.Failure = "there is not enough memory for its bytes";
        return taken;
    }
    if (!context) {
        taken.Failure = "there is not enough memory for its bytes";
        return taken;
    }
    ZSTD_inBuffer input{packed.data(), packed.size(), 0};
    // One byte of room more than it should need: a frame that fills it is
    // longer than the saved size.
    ZSTD_outBuffer output{bytes.data(), bytes.size(), 0};
    // Not 0, so that empty input, for which the loop does not run, counts as an unfinished frame.
    std::size_t left = 1;
    while (input.pos < input.size && output.pos < output.size) {
        left = ZSTD_decompressStream(context.get(), &output, &input);
        if (ZSTD_isError(left)) {
            taken.Failure = std::string("its packed bytes are damaged: ") + ZSTD_getErrorName(left);
            return taken;
        }
        // The frame is complete. Bytes after it stay unread and are caught by the input.pos test
        // below.
        if (left == 0) {
            break;
        }
    }
    // Rejects a frame cut short (left), one of the wrong length (output.pos) and trailing bytes
    // (input.pos). For a saved size of 100, a frame of 150 bytes stops at output.pos 101.
    if (left != 0 || output.pos != static_cast<std::size_t>(size) || input.pos != input.size) {
        taken.Failure = "its packed bytes are damaged: they do not hold the " + std::to_string(size) + " bytes saved";
        return taken;
    }
    if (!(ContentChecksum::Of(bytes.data(), output.pos) == sum)) {
        taken.Failure = "its packed bytes are damaged: their checksum is not the one saved";
        return taken;
    }
    return store.FromBytes(bytes.data(), output.pos);
}

} // namespace marvek
