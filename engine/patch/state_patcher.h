#pragma once

#include "decode/decode_options.h"
#include "patch/patch_list.h"
#include "patch/patch_outcome.h"

namespace marvek {

// Makes a patched copy of a save state: the values written at their decoded
// offsets, the content packed again in every container the state had, the
// outermost first (RZIP around RASTATE: both), each by its row of the
// rewriter table. The copy is decoded again by StateDecoder and given only
// when it reads as exactly the intended bytes, in the same layers. The
// state is only read, with pread; nothing is written anywhere: the caller
// puts the bytes where they belong.
class StatePatcher {
public:
    // `options` are the decoder's: its limit, the zip member to patch.
    static PatchOutcome Patch(int fd, const PatchList& patch, const DecodeOptions& options);
};

} // namespace marvek
