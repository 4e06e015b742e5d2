/*
 * Unpacks an LZ4 frame into its content and packs new content back into one frame of the same
 * kind. Unwrap reads the header of the first frame into an Lz4Frame, decodes in 1 MiB steps and
 * hands the content back with that record. Wrap takes the record back and copies its settings into
 * the preferences of a one-shot compression. It takes nothing from the old bytes, so the record is
 * the only link between the two calls.
 */
#include "patch/containers/lz4_rewriter.h"

#include <lz4frame.h>

#include <memory>

namespace marvek {

namespace {

struct Lz4Frame {
    LZ4F_frameInfo_t Info{};
};

// Output room given to each decode call. The limit is checked after each step, so the buffer
// outgrows options.Limit by at most this much before decoding stops.
constexpr std::size_t OutputStep = std::size_t{1} << 20;

} // namespace

LayerUnwrap Lz4Rewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    LZ4F_dctx* made = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&made, LZ4F_VERSION))) {
        return LayerUnwrap::Failed("the LZ4 frame cannot be unpacked: there is not enough memory");
    }
    // Owns the context from here on, so each return below frees it.
    const std::unique_ptr<LZ4F_dctx, decltype(&LZ4F_freeDecompressionContext)> context(
        made, &LZ4F_freeDecompressionContext);
    Lz4Frame frame;
    // Goes in as the number of bytes on offer and comes back as the number the header took, so
    // decoding carries on at the first block.
    std::size_t at = outer.size();
    std::size_t hint = LZ4F_getFrameInfo(context.get(), &frame.Info, outer.data(), &at);
    if (LZ4F_isError(hint)) {
        return LayerUnwrap::Failed(std::string("the LZ4 frame header is damaged (") + LZ4F_getErrorName(hint) + ")");
    }
    StateBytes inner;
    // Frames one after the other decode as one, as lz4 itself reads them.
    while (at < outer.size()) {
        const std::size_t filled = inner.size();
        inner.resize(filled + OutputStep);
        std::size_t produced = OutputStep;
        std::size_t taken = outer.size() - at;
        hint = LZ4F_decompress(context.get(), inner.data() + filled, &produced, outer.data() + at, &taken, nullptr);
        // Cuts the buffer back to what was really written. Without it the unused part of the step
        // would stay in the content as zeros.
        inner.resize(filled + produced);
        at += taken;
        if (LZ4F_isError(hint)) {
            return LayerUnwrap::Failed(std::string("the LZ4 frame is damaged (") + LZ4F_getErrorName(hint) + ")");
        }
        if (inner.size() > options.Limit) {
            return LayerUnwrap::Failed("the LZ4 frame " + LayerUnwrap::OverLimit(options.Limit));
        }
    }
    // Output still held back once the input is all taken.
    while (hint != 0) {
        const std::size_t filled = inner.size();
        inner.resize(filled + OutputStep);
        std::size_t produced = OutputStep;
        std::size_t taken = 0;
        hint = LZ4F_decompress(context.get(), inner.data() + filled, &produced, nullptr, &taken, nullptr);
        inner.resize(filled + produced);
        if (LZ4F_isError(hint)) {
            return LayerUnwrap::Failed(std::string("the LZ4 frame is damaged (") + LZ4F_getErrorName(hint) + ")");
        }
        // With no input left, a step that yields nothing while the decoder still wants more can
        // never finish. This ends the loop on a truncated frame.
        if (produced == 0 && hint != 0) {
            return LayerUnwrap::Failed("the LZ4 frame is cut short");
        }
        if (inner.size() > options.Limit) {
            return LayerUnwrap::Failed("the LZ4 frame " + LayerUnwrap::OverLimit(options.Limit));
        }
    }
    return LayerUnwrap::Unwrapped(std::move(inner), frame);
}

bool Lz4Rewriter::Wrap(const StateBytes&, const std::any& record, const StateBytes& inner, StateBytes& result,
                       std::string& error)
{
    const Lz4Frame* frame = FrameOf<Lz4Frame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    LZ4F_preferences_t preferences{};
    preferences.frameInfo.blockSizeID = frame->Info.blockSizeID;
    preferences.frameInfo.blockMode = frame->Info.blockMode;
    preferences.frameInfo.contentChecksumFlag = frame->Info.contentChecksumFlag;
    preferences.frameInfo.blockChecksumFlag = frame->Info.blockChecksumFlag;
    // A content size of 0 means the header does not state one. A frame that gave its size gets the
    // new size, and one that did not stays without it.
    preferences.frameInfo.contentSize = frame->Info.contentSize != 0 ? inner.size() : 0;
    // The bound is the worst case for this content and these preferences. The buffer is cut to the
    // written length afterwards.
    result.assign(LZ4F_compressFrameBound(inner.size(), &preferences), 0);
    const std::size_t written =
        LZ4F_compressFrame(result.data(), result.size(), inner.data(), inner.size(), &preferences);
    if (LZ4F_isError(written)) {
        error = std::string("the LZ4 frame cannot be compressed (") + LZ4F_getErrorName(written) + ")";
        return false;
    }
    result.resize(written);
    return true;
}

} // namespace marvek
