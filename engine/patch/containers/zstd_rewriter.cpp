/*
 * Decodes zstd data to its content and encodes new content with the settings found in the old
 * data, carried from Unwrap to Wrap as a ZstdFrame.
 */
#include "patch/containers/zstd_rewriter.h"

#include "patch/codecs/zstd_codec.h"

namespace marvek {

namespace {

struct ZstdFrame {
    ZstdCodec::Settings Settings;
};

} // namespace

LayerUnwrap ZstdRewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    StateBytes inner;
    std::string problem;
    // Data that does not decode is a failure here, not a raw state as in ZlibRewriter, and the
    // reason is worded to follow "the zstd data".
    if (!ZstdCodec::Decode(outer.data(), outer.size(), options.Limit, inner, problem)) {
        return LayerUnwrap::Failed("the zstd data " + problem);
    }
    return LayerUnwrap::Unwrapped(std::move(inner), ZstdFrame{ZstdCodec::SettingsOf(outer.data(), outer.size())});
}

bool ZstdRewriter::Wrap(const StateBytes&, const std::any& record, const StateBytes& inner, StateBytes& result,
                        std::string& error)
{
    const ZstdFrame* frame = FrameOf<ZstdFrame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    result.clear();
    return ZstdCodec::Encode(inner.data(), inner.size(), frame->Settings, result, error);
}

} // namespace marvek
