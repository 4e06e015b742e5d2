/*
 * Decodes and encodes zstd frames held in memory, appending to the caller's output and setting it
 * back to its former length when zstd reports an error. Decoding streams in steps because the
 * decoded size is not known beforehand, while encoding is a single call into a buffer of
 * worst-case size. SettingsOf reads from an existing frame which optional header parts it carries,
 * for Encode to write them again.
 */
#include "patch/codecs/zstd_codec.h"

#include "patch/layer_unwrap.h"

#include <zstd.h>

#include <memory>

namespace marvek {

ZstdCodec::Settings ZstdCodec::SettingsOf(const unsigned char* data, std::size_t size)
{
    // The frame header descriptor after the magic number: bits 7-6 the
    // content size field's size, bit 5 single segment (which implies the
    // field), bit 2 the content checksum.
    Settings settings;
    if (size >= 5 && ReadLittle(data, 4) == ZSTD_MAGICNUMBER) {
        const unsigned descriptor = data[4];
        // A descriptor of 0x24 has bits 5 and 2 set, so both settings become true; 0x00 makes both
        // false. Level keeps its default, as the frame header does not record one.
        settings.Checksum = (descriptor & 0x04) != 0;
        settings.ContentSize = (descriptor & 0xC0) != 0 || (descriptor & 0x20) != 0;
    }
    return settings;
}

bool ZstdCodec::Decode(const unsigned char* data, std::size_t size, std::uint64_t limit, StateBytes& out,
                       std::string& error)
{
    // The unique_ptr frees the context on each of the returns below.
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!context) {
        error = "cannot be decoded: there is not enough memory";
        return false;
    }
    const std::size_t start = out.size();
    const std::size_t step = ZSTD_DStreamOutSize() * 8;
    ZSTD_inBuffer in{data, size, 0};
    std::size_t pending = 0;
    for (;;) {
        const std::size_t filled = out.size();
        out.resize(filled + step);
        ZSTD_outBuffer room{out.data() + filled, step, 0};
        // The result is an error code, 0 once a frame is fully decoded and flushed, or else a hint
        // of how much input zstd wants next.
        pending = ZSTD_decompressStream(context.get(), &room, &in);
        out.resize(filled + room.pos);
        if (ZSTD_isError(pending)) {
            error = std::string("is damaged (") + ZSTD_getErrorName(pending) + ")";
            out.resize(start);
            return false;
        }
        if (out.size() - start > limit) {
            error = LayerUnwrap::OverLimit(limit);
            out.resize(start);
            return false;
        }
        // Used-up input is not enough to stop: when the output step was filled, the context may
        // still hold decoded bytes, so another round fetches them.
        if (in.pos == in.size && room.pos < room.size) {
            break;
        }
    }
    if (pending != 0) {
        error = "is cut short";
        out.resize(start);
        return false;
    }
    return true;
}

bool ZstdCodec::Encode(const unsigned char* data, std::size_t size, const Settings& settings, StateBytes& out,
                       std::string& error)
{
    const std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    if (!context) {
        error = "cannot be encoded: there is not enough memory";
        return false;
    }
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, settings.Level);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, settings.Checksum ? 1 : 0);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, settings.ContentSize ? 1 : 0);
    const std::size_t filled = out.size();
    // ZSTD_compressBound is the worst case for one call, so incompressible data fits too; the
    // surplus is cut off below.
    out.resize(filled + ZSTD_compressBound(size));
    const std::size_t written = ZSTD_compress2(context.get(), out.data() + filled, out.size() - filled, data, size);
    if (ZSTD_isError(written)) {
        out.resize(filled);
        error = std::string("cannot be encoded by zstd (") + ZSTD_getErrorName(written) + ")";
        return false;
    }
    out.resize(filled + written);
    return true;
}

} // namespace marvek
