/*
 * Swaps the save state held in a PNG's gbAs chunk and leaves the picture around it alone. Unwrap
 * walks the chunks to find gbAs, checks its CRC, inflates its data and records where the chunk
 * starts and ends. Wrap uses those offsets to copy what comes before, build a new chunk and copy
 * what comes after. It must therefore be given the same outer bytes that Unwrap saw.
 */
#include "patch/containers/png_state_rewriter.h"

#include "patch/codecs/zlib_codec.h"

#include <zlib.h>

#include <cstring>

namespace marvek {

namespace {

// PNG chunks: u32 BE length, 4-byte type, data, u32 BE CRC of type and data.
struct PngStateFrame {
    std::size_t Chunk = 0;    // the gbAs chunk's length field
    std::size_t ChunkEnd = 0; // past its CRC
    ZlibCodec::Settings Settings;
};

// The PNG format caps a chunk's length at 2^31 - 1, although the 32-bit field could hold more.
constexpr std::uint32_t MostChunkData = 0x7FFFFFFF;

} // namespace

LayerUnwrap PngStateRewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    PngStateFrame frame;
    bool found = false;
    for (std::size_t at = 8; !found && outer.size() - at >= 12;) {
        const std::size_t length = ReadBig32(outer.data() + at);
        // The 12 bytes are length, type and CRC. A chunk that runs past the file ends the search,
        // so without an earlier gbAs the result is NotPacked, not a failure. The check also keeps
        // at within the file for the next pass.
        if (length > outer.size() - at - 12) {
            break;
        }
        const unsigned char* type = outer.data() + at + 4;
        if (std::memcmp(type, "gbAs", 4) == 0) {
            found = true;
            frame.Chunk = at;
            frame.ChunkEnd = at + 12 + length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        at += 12 + length;
    }
    if (!found) {
        return LayerUnwrap::NotPacked();
    }
    const std::size_t length = frame.ChunkEnd - frame.Chunk - 12;
    const unsigned char* type = outer.data() + frame.Chunk + 4;
    if (crc32_z(0, type, length + 4) != ReadBig32(type + 4 + length)) {
        return LayerUnwrap::Failed("the PNG's gbAs chunk is damaged (its CRC does not match)");
    }
    // SettingsOf is passed no length, so the two bytes of the zlib header must be known to exist
    // before it is called.
    if (length < 2) {
        return LayerUnwrap::Failed("the PNG's gbAs chunk is damaged: its zlib stream is incomplete");
    }
    StateBytes inner;
    std::size_t used = 0;
    std::string problem;
    if (!ZlibCodec::Inflate(type + 4, length, ZlibCodec::Wrapper::Zlib, options.Limit, inner, used, problem)) {
        return LayerUnwrap::Failed("the zlib data of the PNG's gbAs chunk " + problem);
    }
    frame.Settings = ZlibCodec::SettingsOf(type + 4);
    return LayerUnwrap::Unwrapped(std::move(inner), frame);
}

bool PngStateRewriter::Wrap(const StateBytes& outer, const std::any& record, const StateBytes& inner,
                            StateBytes& result, std::string& error)
{
    const PngStateFrame* frame = FrameOf<PngStateFrame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    result.clear();
    AppendRange(result, outer, 0, frame->Chunk);
    // Holds the place of the length, which is known only after the data is compressed.
    AppendLittle(result, 0, 4);
    const std::size_t type = result.size();
    result.insert(result.end(), {'g', 'b', 'A', 's'});
    if (!ZlibCodec::Deflate(inner.data(), inner.size(), ZlibCodec::Wrapper::Zlib, frame->Settings, result, error)) {
        error = "the PNG's gbAs chunk " + error;
        return false;
    }
    // Counts the data alone. With the chunk at offset 33 the type sits at 37, and if result has
    // grown to 141 bytes the length is 141 - 37 - 4 = 100.
    const std::size_t length = result.size() - type - 4;
    if (length > MostChunkData) {
        error = "the PNG's gbAs chunk would be longer than a PNG chunk may be";
        return false;
    }
    WriteBig32(result.data() + type - 4, static_cast<std::uint32_t>(length));
    // Covers type and data but not the length field. It has to be taken after Deflate and before
    // the CRC's own four bytes are added.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, result.data() + type, length + 4));
    result.resize(result.size() + 4);
    WriteBig32(result.data() + result.size() - 4, crc);
    AppendRange(result, outer, frame->ChunkEnd, outer.size());
    return true;
}

} // namespace marvek
