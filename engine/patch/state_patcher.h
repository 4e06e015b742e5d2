#pragma once

#include "decode/container_kind.h"
#include "decode/decode_options.h"
#include "io/input_file.h"
#include "patch/patch_list.h"
#include "patch/patch_outcome.h"

#include <cstdint>
#include <functional>
#include <optional>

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
    // What a caller checks of the decoded content before anything is
    // patched (the layout's regions): the content as a file, its size and
    // the innermost container it came out of; an outcome to stop with, or
    // nothing to go on. It runs before the list is applied, so the caller
    // may still set the list's byte order by the layout it finds there
    // (PatchList::SetBigEndian).
    using ContentCheck = std::function<std::optional<PatchOutcome>(InputFile& content, std::uint64_t size,
                                                                   std::optional<ContainerKind> innermost)>;

    // `options` are the decoder's: its limit, the zip member to patch. The
    // file is read once; `check`, when given, sees what it decodes to.
    static PatchOutcome Patch(int fd, const PatchList& patch, const DecodeOptions& options,
                              const ContentCheck& check = {});
};

} // namespace marvek
