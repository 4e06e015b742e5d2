/*
 * Decodes xz data into its content and encodes new content as a single stream. Unwrap parses the
 * first stream header for the check type, then runs liblzma over the whole input in 1 MiB output
 * steps. Wrap needs just that check type from the record and encodes in one call. Both turn a
 * liblzma status into message text through Reason.
 */
#include "patch/containers/xz_rewriter.h"

#include <lzma.h>


namespace marvek {

namespace {

struct XzFrame {
    lzma_check Check = LZMA_CHECK_CRC64;
};

constexpr std::size_t OutputStep = std::size_t{1} << 20;

const char* Reason(lzma_ret status)
{
    switch (status) {
    case LZMA_MEM_ERROR:
        return "cannot be handled: there is not enough memory";
    case LZMA_DATA_ERROR:
    case LZMA_FORMAT_ERROR:
        return "is damaged";
    // Unwrap gives every call fresh output room, so there this status means the input ran out
    // before the stream ended.
    case LZMA_BUF_ERROR:
        return "is cut short";
    // Comes from encoding with a check this liblzma cannot compute. The decoder is opened without
    // the flag that would report it.
    case LZMA_UNSUPPORTED_CHECK:
        return "uses a check type liblzma does not know";
    case LZMA_OPTIONS_ERROR:
        return "uses options liblzma does not support";
    default:
        return "cannot be handled by liblzma";
    }
}

} // namespace

LayerUnwrap XzRewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    XzFrame frame;
    lzma_stream_flags flags{};
    if (outer.size() < LZMA_STREAM_HEADER_SIZE || lzma_stream_header_decode(&flags, outer.data()) != LZMA_OK) {
        return LayerUnwrap::Failed("the xz stream header is damaged");
    }
    frame.Check = flags.check;
    lzma_stream stream = LZMA_STREAM_INIT;
    // Streams one after the other decode as one, as xz itself reads them.
    lzma_ret status = lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED);
    if (status != LZMA_OK) {
        return LayerUnwrap::Failed(std::string("the xz data ") + Reason(status));
    }
    StateBytes inner;
    stream.next_in = outer.data();
    stream.avail_in = outer.size();
    while (status == LZMA_OK) {
        const std::size_t filled = inner.size();
        inner.resize(filled + OutputStep);
        // Set anew on each pass because the resize may have moved the buffer.
        stream.next_out = inner.data() + filled;
        stream.avail_out = OutputStep;
        // With LZMA_CONCATENATED the decoder reports the end only under LZMA_FINISH, as it must
        // know that no further stream follows. All input is on offer from the start, so this holds
        // from the first call.
        status = lzma_code(&stream, LZMA_FINISH);
        // Whatever room is left in avail_out was not written and is cut off.
        inner.resize(filled + OutputStep - stream.avail_out);
        if (inner.size() > options.Limit) {
            lzma_end(&stream);
            return LayerUnwrap::Failed("the xz data " + LayerUnwrap::OverLimit(options.Limit));
        }
    }
    lzma_end(&stream);
    if (status != LZMA_STREAM_END) {
        return LayerUnwrap::Failed(std::string("the xz data ") + Reason(status));
    }
    return LayerUnwrap::Unwrapped(std::move(inner), frame);
}

bool XzRewriter::Wrap(const StateBytes&, const std::any& record, const StateBytes& inner, StateBytes& result,
                      std::string& error)
{
    const XzFrame* frame = FrameOf<XzFrame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    result.assign(lzma_stream_buffer_bound(inner.size()), 0);
    std::size_t written = 0;
    // The preset is liblzma's default, as the record holds only the check type. written starts at
    // 0 because liblzma uses it as the write position in result.
    const lzma_ret status = lzma_easy_buffer_encode(LZMA_PRESET_DEFAULT, frame->Check, nullptr, inner.data(),
                                                    inner.size(), result.data(), &written, result.size());
    if (status != LZMA_OK) {
        error = std::string("the xz data ") + Reason(status);
        return false;
    }
    result.resize(written);
    return true;
}

} // namespace marvek
