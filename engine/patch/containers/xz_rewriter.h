#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// xz: the content encoded again as one stream with the original's check type.
class XzRewriter {
public:
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
