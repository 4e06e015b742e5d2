#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// gzip: the first member's header kept byte for byte, the content deflated
// again as one member with its CRC-32 and length, whatever follows the
// members kept.
class GzipRewriter {
public:
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
