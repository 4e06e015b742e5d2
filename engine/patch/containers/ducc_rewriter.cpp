/*
 * Takes the data region out of a DUCC state and builds the state again around new data. Unwrap
 * checks the region against the file and the limit before decoding, then requires the decoded
 * length to equal the header's. Its record keeps the region's bounds, the compression type and the
 * codec settings. Wrap encodes first, then copies what precedes the region, corrects sizes and
 * offsets in that copy, and appends the new data and the old remainder.
 */
#include "patch/containers/ducc_rewriter.h"

#include "patch/codecs/zlib_codec.h"
#include "patch/codecs/zstd_codec.h"
#include "text/byte_count_text.h"

#include <cstdint>
#include <limits>

namespace marvek {

namespace {

// The header's fields (u32 LE): the offsets of the media path, the playlist
// path (unused in later versions) and the screenshot; then the data's
// compression type, compressed and uncompressed sizes and offset.
constexpr std::size_t HeaderEnd = 216;
// Offsets of other regions, which Wrap must correct when the data before them changes length.
constexpr std::size_t OffsetFields[] = {172, 180, 196};
constexpr std::size_t CompressionField = 200;
constexpr std::size_t PackedField = 204;
constexpr std::size_t UnpackedField = 208;
constexpr std::size_t DataField = 212;

// Indexed by the compression type, which Unwrap has limited to 0 to 2 before it looks here.
constexpr const char* Methods[] = {"uncompressed", "zlib", "zstd"};

// The bounds are offsets in the old file, so Wrap must be given the same `outer` that Unwrap read.
// Of the two codec settings, the one matching Compression is used.
struct DuccFrame {
    std::uint32_t Compression = 0;
    std::size_t DataStart = 0;
    std::size_t DataEnd = 0;
    ZlibCodec::Settings Zlib;
    ZstdCodec::Settings Zstd;
};

// Does no bounds check: the callers rely on the file holding at least HeaderEnd bytes.
std::uint32_t Field(const StateBytes& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(ReadLittle(bytes.data() + at, 4));
}

} // namespace

LayerUnwrap DuccRewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    if (outer.size() < HeaderEnd) {
        return LayerUnwrap::Failed("the DUCC header is cut short");
    }
    const std::string version = "the DUCC header (version " + std::to_string(Field(outer, 4)) + ")";
    DuccFrame frame;
    frame.Compression = Field(outer, CompressionField);
    const std::size_t packed = Field(outer, PackedField);
    const std::size_t unpacked = Field(outer, UnpackedField);
    frame.DataStart = Field(outer, DataField);
    if (frame.Compression > 2) {
        return LayerUnwrap::Failed(version + " gives an unknown compression type " +
                                   std::to_string(frame.Compression));
    }
    // Uncompressed data is as long as its decoded size says.
    const std::size_t stored = frame.Compression == 0 ? unpacked : packed;
    // The length is compared with the space left after DataStart, a subtraction that cannot wrap
    // because DataStart was checked just before. In a file of 1000 bytes, data at 300 may hold at
    // most 700.
    if (frame.DataStart < HeaderEnd || frame.DataStart > outer.size() || stored > outer.size() - frame.DataStart) {
        return LayerUnwrap::Failed(version + " puts " + ByteCountText(stored) + " of data at offset " +
                                   std::to_string(frame.DataStart) + ", outside the file of " +
                                   ByteCountText(outer.size()));
    }
    if (unpacked > options.Limit) {
        return LayerUnwrap::Failed("the DUCC state's data " + LayerUnwrap::OverLimit(options.Limit));
    }
    frame.DataEnd = frame.DataStart + stored;
    const unsigned char* data = outer.data() + frame.DataStart;
    StateBytes inner;
    std::string problem;
    bool decoded = true;
    if (frame.Compression == 0) {
        inner.assign(data, data + stored);
    } else if (frame.Compression == 1) {
        std::size_t used = 0;
        // Two bytes are needed because SettingsOf reads the zlib header afterwards. Passing the
        // header's size as the limit stops a stream that yields more than it promised.
        decoded = stored >= 2 && ZlibCodec::Inflate(data, stored, ZlibCodec::Wrapper::Zlib, unpacked, inner, used, problem);
        if (decoded) {
            frame.Zlib = ZlibCodec::SettingsOf(data);
        }
    } else {
        decoded = ZstdCodec::Decode(data, stored, unpacked, inner, problem);
        frame.Zstd = ZstdCodec::SettingsOf(data, stored);
    }
    const std::string name = std::string("the DUCC state's ") + Methods[frame.Compression] + " data";
    // `problem` is still empty when the data was too short for the zlib call to be made at all.
    if (!decoded) {
        return LayerUnwrap::Failed(name + " " + (problem.empty() ? std::string("is cut short") : problem));
    }
    // Too much output has already failed in the codecs, so this catches a stream that ends
    // properly but yields too little.
    if (inner.size() != unpacked) {
        return LayerUnwrap::Failed(name + " decodes to " + ByteCountText(inner.size()) + ", not the " +
                                   ByteCountText(unpacked) + " its header gives");
    }
    return LayerUnwrap::Unwrapped(std::move(inner), frame);
}

bool DuccRewriter::Wrap(const StateBytes& outer, const std::any& record, const StateBytes& inner, StateBytes& result,
                        std::string& error)
{
    const DuccFrame* frame = FrameOf<DuccFrame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    constexpr std::uint64_t FieldMax = std::numeric_limits<std::uint32_t>::max();
    StateBytes data;
    if (frame->Compression == 0) {
        data = inner;
    } else if (frame->Compression == 1) {
        if (!ZlibCodec::Deflate(inner.data(), inner.size(), ZlibCodec::Wrapper::Zlib, frame->Zlib, data, error)) {
            error = "the DUCC state's data " + error;
            return false;
        }
    } else if (!ZstdCodec::Encode(inner.data(), inner.size(), frame->Zstd, data, error)) {
        error = "the DUCC state's data " + error;
        return false;
    }
    // Both sizes go into 32-bit fields, so they are checked before `result` is touched.
    if (inner.size() > FieldMax || data.size() > FieldMax) {
        error = "the DUCC state's data cannot hold 4 GiB or more";
        return false;
    }
    result.clear();
    // DataStart is at least HeaderEnd, so this copy includes the whole header and the field writes
    // below stay inside it.
    AppendRange(result, outer, 0, frame->DataStart);
    WriteLittle(result.data() + PackedField, data.size(), 4);
    WriteLittle(result.data() + UnpackedField, inner.size(), 4);
    // What follows the data (usually nothing) moves with its end.
    const std::int64_t shift = static_cast<std::int64_t>(data.size()) -
                               static_cast<std::int64_t>(frame->DataEnd - frame->DataStart);
    // With old data at 1000 to 3000 and 2500 new bytes, the shift is 500 and an offset of 3000
    // becomes 3500. For shorter data the negative shift wraps as unsigned and the sum wraps back:
    // 3000 - 200 gives 2800. Offsets before the data, at its very start or beyond the old file are
    // left as they are.
    for (const std::size_t field : OffsetFields) {
        const std::uint64_t offset = Field(outer, field);
        if (offset >= frame->DataEnd && offset != 0 && offset <= outer.size()) {
            const std::uint64_t moved = offset + static_cast<std::uint64_t>(shift);
            if (moved > FieldMax) {
                error = "the DUCC state's data cannot grow past 4 GiB";
                return false;
            }
            WriteLittle(result.data() + field, moved, 4);
        } else if (offset > frame->DataStart && offset < frame->DataEnd) {
            // A region starting within the old data has no counterpart in the newly encoded bytes,
            // so no corrected offset can be given.
            error = "the DUCC header puts another region at offset " + std::to_string(offset) + ", inside its data";
            return false;
        }
    }
    result.insert(result.end(), data.begin(), data.end());
    // Copied from the old DataEnd on, which matches the offsets moved above.
    AppendRange(result, outer, frame->DataEnd, outer.size());
    return true;
}

} // namespace marvek
