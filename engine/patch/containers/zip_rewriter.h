#pragma once

#include "patch/container_rewriter.h"

#include <any>
#include <string>

namespace marvek {

// Zip archive: the chosen member compressed again with its own method
// (stored, deflate or zstd), its local header, data descriptor and central
// directory entry given the new CRC-32 and sizes; the other members' records
// copied byte for byte, the central directory's offsets moved by the change
// in length. Other methods, encrypted members and zip64 archives are refused.
class ZipRewriter {
public:
    static LayerUnwrap Unwrap(const StateBytes& outer, const DecodeOptions& options);
    static bool Wrap(const StateBytes& outer, const std::any& frame, const StateBytes& inner, StateBytes& result,
                     std::string& error);
};

} // namespace marvek
