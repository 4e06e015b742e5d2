#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// LZ4 frame: the content compressed again as one frame with the original's
// block size, block mode and checksums.
class Lz4Rewriter {
public:
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
