#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// A bare zlib stream: deflated again with the level and window its header
// names. Bytes that are not one whole zlib stream are a raw state, as they
// are to the decoder.
class ZlibRewriter {
public:
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
