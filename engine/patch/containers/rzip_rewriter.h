#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// RetroArch RZIP v1 (zlib chunks) and v2 (zstd chunks): the content cut
// again into chunks of the original's chunk size, each compressed alone, the
// header's total size updated.
class RzipRewriter {
public:
    // Versions 1 and 2 only.
    static bool Recognise(const FormatProbe::Finding& finding);
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
