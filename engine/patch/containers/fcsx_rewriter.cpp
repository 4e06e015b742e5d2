/*
 * Takes the data off an FCSX state's 16-byte header and puts new data behind that header again.
 * One header field decides between stored and zlib data, and the record carries that choice to
 * Wrap along with the zlib settings. Unwrap requires the header's lengths to agree with the file
 * and with the decoded result. Wrap therefore has just the header and the data to write, with
 * nothing following them.
 */
#include "patch/containers/fcsx_rewriter.h"

#include "patch/codecs/zlib_codec.h"
#include "text/byte_count_text.h"

#include <cstdint>
#include <limits>

namespace marvek {

namespace {

constexpr std::size_t HeaderSize = 16;
constexpr std::size_t UnpackedField = 4;
constexpr std::size_t PackedField = 12;
// Stands in the packed length field in place of a length, marking data that is not compressed.
constexpr std::uint32_t Stored = 0xFFFFFFFF;

struct FcsxFrame {
    bool Stored = false;
    ZlibCodec::Settings Zlib;
};

// Returns 64 bits so that lengths compare with file sizes without being narrowed. The bytes must
// have been checked to be there.
std::uint64_t Field(const StateBytes& bytes, std::size_t at) { return ReadLittle(bytes.data() + at, 4); }

} // namespace

LayerUnwrap FcsxRewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    if (outer.size() < HeaderSize) {
        return LayerUnwrap::Failed("the FCEUX state's header is cut short");
    }
    FcsxFrame frame;
    const std::uint64_t unpacked = Field(outer, UnpackedField);
    const std::uint64_t packed = Field(outer, PackedField);
    // The right-hand side is the marker constant, not the frame's member of the same name.
    frame.Stored = packed == Stored;
    const std::uint64_t data = outer.size() - HeaderSize;
    // The data must fill the file exactly: a file of 1016 bytes needs a length of 1000, in the
    // unpacked field when stored, else in the packed one.
    if ((frame.Stored ? unpacked : packed) != data) {
        return LayerUnwrap::Failed("the FCEUX state's header gives " +
                                   ByteCountText(frame.Stored ? unpacked : packed) + " of data, but " +
                                   ByteCountText(data) + " follow it");
    }
    if (unpacked > options.Limit) {
        return LayerUnwrap::Failed("the FCEUX state's data " + LayerUnwrap::OverLimit(options.Limit));
    }
    StateBytes inner;
    const unsigned char* start = outer.data() + HeaderSize;
    if (frame.Stored) {
        inner.assign(start, start + data);
    } else {
        std::size_t used = 0;
        std::string problem;
        // With fewer than two bytes Inflate is not called, which leaves `problem` empty and gives
        // the "cut short" text. The two bytes are also what SettingsOf needs.
        if (data < 2 || !ZlibCodec::Inflate(start, data, ZlibCodec::Wrapper::Zlib, unpacked, inner, used, problem)) {
            return LayerUnwrap::Failed("the FCEUX state's zlib data " +
                                       (problem.empty() ? std::string("is cut short") : problem));
        }
        frame.Zlib = ZlibCodec::SettingsOf(start);
    }
    if (inner.size() != unpacked) {
        return LayerUnwrap::Failed("the FCEUX state's data decodes to " + ByteCountText(inner.size()) +
                                   ", not the " + ByteCountText(unpacked) + " its header gives");
    }
    return LayerUnwrap::Unwrapped(std::move(inner), frame);
}

bool FcsxRewriter::Wrap(const StateBytes& outer, const std::any& record, const StateBytes& inner, StateBytes& result,
                        std::string& error)
{
    const FcsxFrame* frame = FrameOf<FcsxFrame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    StateBytes data;
    if (frame->Stored) {
        data = inner;
    } else if (!ZlibCodec::Deflate(inner.data(), inner.size(), ZlibCodec::Wrapper::Zlib, frame->Zlib, data, error)) {
        error = "the FCEUX state's data " + error;
        return false;
    }
    // The stored marker is the largest length a zlib stream could have.
    constexpr std::uint64_t FieldMax = std::numeric_limits<std::uint32_t>::max();
    // Deflated data must stay below 0xFFFFFFFF, as that length would read as the stored marker;
    // stored data may reach it.
    if (inner.size() > FieldMax || (!frame->Stored && data.size() >= FieldMax)) {
        error = "the FCEUX state's data cannot hold 4 GiB or more";
        return false;
    }
    result.assign(outer.begin(), outer.begin() + HeaderSize);
    WriteLittle(result.data() + UnpackedField, inner.size(), 4);
    // For stored data the copied header already holds the marker, which must not be overwritten
    // with a length.
    if (!frame->Stored) {
        WriteLittle(result.data() + PackedField, data.size(), 4);
    }
    result.insert(result.end(), data.begin(), data.end());
    return true;
}

} // namespace marvek
