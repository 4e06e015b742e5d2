/*
 * Takes the MEM block out of a RASTATE container and puts a new one in its place. Unwrap walks the
 * blocks up to END, notes where MEM begins and ends, and returns its data without the padding.
 * Wrap joins the bytes before the block's size, the new size, data and padding, and the bytes from
 * the next block on. The offsets hold only for the same outer bytes.
 */
#include "patch/containers/rastate_rewriter.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace marvek {

namespace {

struct RastateFrame {
    std::size_t Block = 0;     // the MEM block's header
    std::size_t BlockEnd = 0;  // past its data and padding
};

// Rounds up to a multiple of 8: 13 becomes 20 / 8 * 8 = 16, while 16 and 0 stay as they are.
std::size_t Padded(std::size_t length) { return (length + 7) / 8 * 8; }

} // namespace

LayerUnwrap RastateRewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    bool found = false;
    RastateFrame frame;
    std::size_t at = 8;
    for (;;) {
        if (at >= outer.size()) {
            return LayerUnwrap::Failed("the RASTATE container ends without its END block");
        }
        if (outer.size() - at < 8) {
            return LayerUnwrap::Failed("the RASTATE block at offset " + std::to_string(at) + " is cut short");
        }
        const unsigned char* header = outer.data() + at;
        if (std::memcmp(header, "END ", 4) == 0) {
            break;
        }
        const std::size_t length = static_cast<std::size_t>(ReadLittle(header + 4, 4));
        // Checks the data but not the padding. If the padding runs past the file, at ends up
        // beyond it and the next pass reports the missing END block.
        if (length > outer.size() - at - 8) {
            return LayerUnwrap::Failed("the RASTATE block at offset " + std::to_string(at) + " is cut short");
        }
        const std::size_t next = at + 8 + Padded(length);
        // The first MEM block wins, and a later one is kept as it is. The walk still goes on to
        // END, so a broken block after MEM fails the whole container.
        if (!found && std::memcmp(header, "MEM ", 4) == 0) {
            found = true;
            frame.Block = at;
            frame.BlockEnd = std::min(next, outer.size());
        }
        at = next;
    }
    if (!found) {
        return LayerUnwrap::Failed("the RASTATE container holds no MEM block");
    }
    const std::size_t length = static_cast<std::size_t>(ReadLittle(outer.data() + frame.Block + 4, 4));
    if (length > options.Limit) {
        return LayerUnwrap::Failed("the RASTATE MEM block " + LayerUnwrap::OverLimit(options.Limit));
    }
    StateBytes inner;
    AppendRange(inner, outer, frame.Block + 8, frame.Block + 8 + length);
    return LayerUnwrap::Unwrapped(std::move(inner), frame);
}

bool RastateRewriter::Wrap(const StateBytes& outer, const std::any& record, const StateBytes& inner,
                           StateBytes& result, std::string& error)
{
    const RastateFrame* frame = FrameOf<RastateFrame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    if (inner.size() > std::numeric_limits<std::uint32_t>::max()) {
        error = "the RASTATE MEM block cannot hold 4 GiB or more";
        return false;
    }
    result.clear();
    // Stops after the 4-byte block name, so the size that follows is the new one.
    AppendRange(result, outer, 0, frame->Block + 4);
    AppendLittle(result, inner.size(), 4);
    result.insert(result.end(), inner.begin(), inner.end());
    // Adds zero bytes up to the next multiple of 8, 3 of them for 13 bytes of data. The size field
    // does not count them.
    result.resize(result.size() + Padded(inner.size()) - inner.size(), 0);
    AppendRange(result, outer, frame->BlockEnd, outer.size());
    return true;
}

} // namespace marvek
