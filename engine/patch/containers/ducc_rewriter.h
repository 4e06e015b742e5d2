#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// DuckStation DUCC: the data encoded again with the header's compression
// type (none, zlib, zstd) and its sizes updated; the title, media path and
// screenshot kept, the offsets of what follows the data moved by the change
// in length.
class DuccRewriter {
public:
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
