/*
 * Takes a bare zlib stream off a state and deflates new content back into one. Unwrap keeps the
 * settings read from the stream's header in a ZlibFrame, which travels to Wrap inside a std::any,
 * so Wrap needs nothing else of the old bytes.
 */
#include "patch/containers/zlib_rewriter.h"

#include "patch/codecs/zlib_codec.h"

namespace marvek {

namespace {

struct ZlibFrame {
    ZlibCodec::Settings Settings;
};

} // namespace

LayerUnwrap ZlibRewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    // SettingsOf is given no length, so the two header bytes of a zlib stream must be there.
    if (outer.size() < 2) {
        return LayerUnwrap::NotPacked();
    }
    StateBytes inner;
    std::size_t used = 0;
    std::string problem;
    // Anything but one whole stream is a raw state that starts like one.
    if (!ZlibCodec::Inflate(outer.data(), outer.size(), ZlibCodec::Wrapper::Zlib, options.Limit, inner, used,
                            problem) ||
        used != outer.size()) {
        return LayerUnwrap::NotPacked();
    }
    return LayerUnwrap::Unwrapped(std::move(inner), ZlibFrame{ZlibCodec::SettingsOf(outer.data())});
}

bool ZlibRewriter::Wrap(const StateBytes&, const std::any& record, const StateBytes& inner, StateBytes& result,
                        std::string& error)
{
    const ZlibFrame* frame = FrameOf<ZlibFrame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    result.clear();
    return ZlibCodec::Deflate(inner.data(), inner.size(), ZlibCodec::Wrapper::Zlib, frame->Settings, result, error);
}

} // namespace marvek
