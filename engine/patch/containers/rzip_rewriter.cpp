/*
 * Decodes an RZIP file chunk by chunk and cuts new content into chunks of the same size. Unwrap
 * reads the version, chunk size and total from the header, then appends each decoded chunk to one
 * buffer whose final size must equal the total. Its RzipFrame carries the version, the chunk size
 * and the compression settings of the first chunk. Wrap writes a fresh header and chunks from that
 * record alone and does not look at the old file.
 */
#include "patch/containers/rzip_rewriter.h"

#include "patch/codecs/zlib_codec.h"
#include "patch/codecs/zstd_codec.h"
#include "text/byte_count_text.h"

#include <algorithm>
#include <limits>

namespace marvek {

namespace {

// 8 bytes of magic with the version at offset 6, 4 bytes of chunk size and 8 bytes of total size.
constexpr std::size_t HeaderSize = 20;

struct RzipFrame {
    int Version = 1;
    std::uint32_t ChunkSize = 0;
    ZlibCodec::Settings Zlib;
    ZstdCodec::Settings Zstd;
};

} // namespace

bool RzipRewriter::Recognise(const FormatProbe::Finding& finding)
{
    return finding.Version == 1 || finding.Version == 2;
}

LayerUnwrap RzipRewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    if (outer.size() < HeaderSize) {
        return LayerUnwrap::Failed("the RZIP header is cut short");
    }
    RzipFrame frame;
    frame.Version = outer[6];
    frame.ChunkSize = static_cast<std::uint32_t>(ReadLittle(outer.data() + 8, 4));
    const std::uint64_t total = ReadLittle(outer.data() + 12, 8);
    // Wrap steps through the content by this size, so a 0 would keep its loop from ever moving on.
    if (frame.ChunkSize == 0) {
        return LayerUnwrap::Failed("the RZIP header gives a chunk size of 0");
    }
    if (total > options.Limit) {
        return LayerUnwrap::Failed("the RZIP data " + LayerUnwrap::OverLimit(options.Limit));
    }
    StateBytes inner;
    // Deflate and zstd yield at most about 1032 bytes a byte: a header that
    // claims more reserves no more.
    inner.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, std::uint64_t{outer.size()} * 1032)));
    for (std::size_t at = HeaderSize; at < outer.size();) {
        const std::string chunk = "the RZIP chunk at offset " + std::to_string(at);
        if (outer.size() - at < 4) {
            return LayerUnwrap::Failed(chunk + " is cut short");
        }
        const std::size_t packed = static_cast<std::size_t>(ReadLittle(outer.data() + at, 4));
        const std::size_t data = at + 4;
        if (packed > outer.size() - data) {
            return LayerUnwrap::Failed(chunk + " is cut short");
        }
        // The first chunk speaks for the whole file. Settings are read for both codecs, and Wrap
        // uses the one that fits the version.
        if (at == HeaderSize && packed >= 2) {
            frame.Zlib = ZlibCodec::SettingsOf(outer.data() + data);
            frame.Zstd = ZstdCodec::SettingsOf(outer.data() + data, packed);
        }
        std::string problem;
        bool decoded = false;
        if (frame.Version == 1) {
            std::size_t used = 0;
            decoded = ZlibCodec::Inflate(outer.data() + data, packed, ZlibCodec::Wrapper::Zlib, frame.ChunkSize, inner,
                                         used, problem);
            // The size field must cover exactly one zlib stream. Leftover bytes mean the field and
            // the stream disagree.
            if (decoded && used != packed) {
                decoded = false;
                problem = "is damaged (bytes follow its zlib stream)";
            }
        } else {
            decoded = ZstdCodec::Decode(outer.data() + data, packed, frame.ChunkSize, inner, problem);
        }
        if (!decoded) {
            // The codecs' limit is here the chunk size.
            if (problem == LayerUnwrap::OverLimit(frame.ChunkSize)) {
                problem = "decodes to more than the chunk size of " + ByteCountText(frame.ChunkSize);
            }
            return LayerUnwrap::Failed(chunk + " " + problem);
        }
        // Checked after each chunk, so decoding stops soon after the total is passed. As the total
        // was held to options.Limit above, this keeps the content to the limit too.
        if (inner.size() > total) {
            return LayerUnwrap::Failed("the RZIP chunks hold more than the " + ByteCountText(total) +
                                       " its header gives");
        }
        at = data + packed;
    }
    if (inner.size() != total) {
        return LayerUnwrap::Failed("the RZIP data is cut short: its chunks hold " + ByteCountText(inner.size()) +
                                   " of the " + ByteCountText(total) + " its header gives");
    }
    return LayerUnwrap::Unwrapped(std::move(inner), frame);
}

bool RzipRewriter::Wrap(const StateBytes&, const std::any& record, const StateBytes& inner, StateBytes& result,
                        std::string& error)
{
    const RzipFrame* frame = FrameOf<RzipFrame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    result.clear();
    // The version goes in as a byte of value 1 or 2, not as a digit, just as Unwrap reads it. The
    // array has no closing null, so sizeof gives exactly 8.
    const char magic[] = {'#', 'R', 'Z', 'I', 'P', 'v', static_cast<char>(frame->Version), '#'};
    result.insert(result.end(), magic, magic + sizeof magic);
    AppendLittle(result, frame->ChunkSize, 4);
    AppendLittle(result, inner.size(), 8);
    // Every chunk but the last is full: 300000 bytes at a chunk size of 131072 give 131072, 131072
    // and 37856. Empty content gives a header with a total of 0 and no chunk, which Unwrap
    // accepts.
    for (std::size_t at = 0; at < inner.size(); at += frame->ChunkSize) {
        const std::size_t length = std::min<std::size_t>(frame->ChunkSize, inner.size() - at);
        // Kept as an offset, not a pointer, because appending the compressed data may move the
        // buffer.
        const std::size_t field = result.size();
        AppendLittle(result, 0, 4);
        const bool encoded =
            frame->Version == 1
                ? ZlibCodec::Deflate(inner.data() + at, length, ZlibCodec::Wrapper::Zlib, frame->Zlib, result, error)
                : ZstdCodec::Encode(inner.data() + at, length, frame->Zstd, result, error);
        if (!encoded) {
            error = "an RZIP chunk " + error;
            return false;
        }
        const std::size_t packed = result.size() - field - 4;
        if (packed > std::numeric_limits<std::uint32_t>::max()) {
            error = "an RZIP chunk compresses to 4 GiB or more";
            return false;
        }
        // Fills in the size left as 0 above, now that the packed length is known. The four bytes
        // of the field are not counted in it.
        WriteLittle(result.data() + field, packed, 4);
    }
    return true;
}

} // namespace marvek
