#pragma once

#include "decode/decode_options.h"
#include "decode/container_kind.h"
#include "decode/file_head.h"
#include "patch/byte_fields.h"
#include "patch/layer_unwrap.h"

#include <any>
#include <string>

namespace marvek {

// One row of the rewriter table: how one container is taken off a layer and
// put back around new content, so that a patched state is packed as the
// original was. Every layer is held whole, in the memory budget or on disk
// beyond it (StateBytes).
struct ContainerRewriter {
    // The container, as the decoder's format table tells it.
    ContainerKind Kind = ContainerKind::Gzip;
    // Whether this row writes a layer with this head again (for a container
    // with versions, only those it knows); null for every layer of Kind.
    bool (*Recognise)(const FileHead& head) = nullptr;
    // Takes one container off `outer`: its content (at most the options'
    // limit; for a zip archive the options' member) and the record Wrap needs.
    LayerUnwrap (*Unwrap)(const StateBytes& outer, const DecodeOptions& options) = nullptr;
    // `outer` again with `inner` in place of the content Unwrap took out:
    // everything but the content and the fields that describe it kept as it
    // was. False with `error` when the new content cannot be put there.
    bool (*Wrap)(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                 std::string& error) = nullptr;
};

// Wrap's record as the row's own type, or null with `error` for a record
// another row made.
template <typename Frame>
const Frame* FrameOf(const std::any& record, std::string& error)
{
    const Frame* frame = std::any_cast<Frame>(&record);
    if (frame == nullptr) {
        error = "the container was recorded by another format's rewriter";
    }
    return frame;
}

} // namespace marvek
