#pragma once

#include "decode/container_format.h"
#include "decode/file_head.h"

#include <span>

namespace marvek {

// Every container format the decoder knows, one row each, tried in a fixed
// order: the first whose bid accepts a file's head decodes it. Bare zlib
// comes last, since two header bytes are all it has to go by, and PNG just
// before it. Adding a format is its reader's file and one row here.
class FormatTable {
public:
    static std::span<const ContainerFormat> Formats();

    // The first format that bids for `head`, or null for a file compared as
    // it is.
    static const ContainerFormat* Find(const FileHead& head);
};

} // namespace marvek
