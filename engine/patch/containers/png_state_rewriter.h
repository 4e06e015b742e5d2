#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// mGBA PNG state: the gbAs chunk's zlib data compressed again, its length
// and CRC updated; every other chunk (the image, gbAx) kept byte for byte.
class PngStateRewriter {
public:
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
