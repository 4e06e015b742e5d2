#pragma once

#include "decode/container_kind.h"
#include "decode/file_head.h"
#include "patch/container_rewriter.h"

namespace marvek {

// The containers a patched state can be packed in again, one row each.
class RewriterTable {
public:
    // The row of a layer of container `kind` that starts with `head`, or
    // null when none writes it again.
    static const ContainerRewriter* Find(ContainerKind kind, const FileHead& head);
};

} // namespace marvek
