#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// zstd: the content encoded again as one frame, with a checksum and a
// content size where the original's first frame had them.
class ZstdRewriter {
public:
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
