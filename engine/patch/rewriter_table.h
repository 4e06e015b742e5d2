#pragma once

#include "decode/format_probe.h"
#include "patch/container_rewriter.h"

namespace marvek {

// The containers a patched state can be packed in again, one row each.
class RewriterTable {
public:
    // The row of the finding's container, or null when none writes it again.
    static const ContainerRewriter* Find(const FormatProbe::Finding& finding);
};

} // namespace marvek
