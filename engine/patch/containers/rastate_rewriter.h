#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// RetroArch RASTATE: the MEM block's data and size replaced, padded to 8
// bytes; every other block kept byte for byte.
class RastateRewriter {
public:
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
