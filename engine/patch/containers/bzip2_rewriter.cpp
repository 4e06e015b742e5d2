/*
 * Unpacks bzip2 data into one buffer and packs new content as a single bzip2 stream. Unwrap walks
 * over concatenated streams, giving each a fresh decompressor while their output gathers in the
 * same buffer, and records the block size of the first. Wrap needs just that record and the new
 * content. Both loops hand libbz2 bounded input pieces and grow the output a step at a time,
 * trimming it after each call.
 */
#include "patch/containers/bzip2_rewriter.h"

#include <bzlib.h>

#include <algorithm>

namespace marvek {

namespace {

// Passed from Unwrap to Wrap inside std::any, so that the new stream uses the block size of the
// first old one.
struct Bzip2Frame {
    int BlockSize = 9; // in 100 kB
};

constexpr std::size_t OutputStep = std::size_t{1} << 20;
// libbz2 counts in unsigned int: input is handed over in pieces of at most this.
constexpr std::size_t Piece = std::size_t{1} << 30;

// Tests for "BZh" and a digit from 1 to 9. `at` must not exceed the size, or the unsigned
// subtraction would wrap round.
bool StreamAt(const StateBytes& bytes, std::size_t at)
{
    return bytes.size() - at >= 4 && bytes[at] == 'B' && bytes[at + 1] == 'Z' && bytes[at + 2] == 'h' &&
           bytes[at + 3] >= '1' && bytes[at + 3] <= '9';
}

} // namespace

LayerUnwrap Bzip2Rewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    if (!StreamAt(outer, 0)) {
        return LayerUnwrap::Failed("the bzip2 stream header is damaged");
    }
    Bzip2Frame frame;
    // The header gives the block size as an ASCII digit: '9' - '0' = 9, for blocks of 900 kB.
    frame.BlockSize = outer[3] - '0';
    StateBytes inner;
    std::size_t at = 0;
    // Streams one after the other decode as one, as bzip2 itself reads them.
    while (at < outer.size() && StreamAt(outer, at)) {
        bz_stream stream{};
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
            return LayerUnwrap::Failed("the bzip2 data cannot be unpacked: there is not enough memory");
        }
        int status = BZ_OK;
        std::size_t given = at;
        while (status == BZ_OK) {
            if (stream.avail_in == 0 && given < outer.size()) {
                stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(outer.data() + given));
                stream.avail_in = static_cast<unsigned>(std::min(Piece, outer.size() - given));
                given += stream.avail_in;
            }
            const std::size_t filled = inner.size();
            inner.resize(filled + OutputStep);
            stream.next_out = reinterpret_cast<char*>(inner.data() + filled);
            stream.avail_out = static_cast<unsigned>(OutputStep);
            status = BZ2_bzDecompress(&stream);
            inner.resize(filled + OutputStep - stream.avail_out);
            // `inner` gathers the output of the streams together, so the limit holds for their sum
            // and not for each one.
            if (inner.size() > options.Limit) {
                BZ2_bzDecompressEnd(&stream);
                return LayerUnwrap::Failed("the bzip2 data " + LayerUnwrap::OverLimit(options.Limit));
            }
            // libbz2 goes on returning BZ_OK when it is starved of input. With nothing left to
            // give and not a byte written in this step, the stream can never end, so the loop is
            // stopped with a status of its own.
            if (status == BZ_OK && stream.avail_in == 0 && given == outer.size() &&
                stream.avail_out == OutputStep) {
                status = BZ_UNEXPECTED_EOF;
            }
        }
        // Unread input belongs to what follows: with 5000 bytes given and 200 still in avail_in,
        // the next stream is looked for at 4800.
        at = given - stream.avail_in;
        BZ2_bzDecompressEnd(&stream);
        if (status == BZ_UNEXPECTED_EOF) {
            return LayerUnwrap::Failed("the bzip2 data is cut short");
        }
        if (status != BZ_STREAM_END) {
            return LayerUnwrap::Failed("the bzip2 data is damaged");
        }
    }
    return LayerUnwrap::Unwrapped(std::move(inner), frame);
}

// The old file is not needed, since the block size in the record is all that is carried over.
bool Bzip2Rewriter::Wrap(const StateBytes&, const std::any& record, const StateBytes& inner, StateBytes& result,
                         std::string& error)
{
    const Bzip2Frame* frame = FrameOf<Bzip2Frame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    bz_stream stream{};
    if (BZ2_bzCompressInit(&stream, frame->BlockSize, 0, 0) != BZ_OK) {
        error = "the bzip2 data cannot be compressed: there is not enough memory";
        return false;
    }
    result.clear();
    std::size_t given = 0;
    int status = BZ_RUN_OK;
    while (status != BZ_STREAM_END) {
        if (stream.avail_in == 0 && given < inner.size()) {
            stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(inner.data() + given));
            stream.avail_in = static_cast<unsigned>(std::min(Piece, inner.size() - given));
            given += stream.avail_in;
        }
        const std::size_t filled = result.size();
        result.resize(filled + OutputStep);
        stream.next_out = reinterpret_cast<char*>(result.data() + filled);
        stream.avail_out = static_cast<unsigned>(OutputStep);
        // BZ_FINISH must be repeated until BZ_STREAM_END once it has begun; `given` stays at the
        // full size from then on, so the action does not change back. Empty content finishes in
        // the first round.
        status = BZ2_bzCompress(&stream, given == inner.size() ? BZ_FINISH : BZ_RUN);
        result.resize(filled + OutputStep - stream.avail_out);
        // BZ_RUN_OK and BZ_FINISH_OK both mean there is more to do, so the loop continues with new
        // output room.
        if (status != BZ_RUN_OK && status != BZ_FINISH_OK && status != BZ_STREAM_END) {
            BZ2_bzCompressEnd(&stream);
            error = "the bzip2 data cannot be compressed by libbz2";
            return false;
        }
    }
    BZ2_bzCompressEnd(&stream);
    return true;
}

} // namespace marvek
