#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// FCEUX's FCSX state: the 16-byte header ("FCSX", u32 LE decoded size, u32
// LE version, u32 LE zlib length or 0xFFFFFFFF for stored data) kept with
// its sizes updated, the data stored again or deflated with the level its
// zlib header names.
class FcsxRewriter {
public:
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
