#pragma once

#include "decode/compression.h"
#include "decode/container_kind.h"

#include <cstdint>
#include <string>

namespace marvek {

// One layer taken off a packed state, as data: the container and what a
// writer needs to know to put new content into the same container again
// (the rest, such as a RASTATE's other blocks or a DUCC header's title, is
// in the original file). A decoded state keeps its layers outermost first.
struct DecodedLayer {
    ContainerKind Kind = ContainerKind::Gzip;
    // The layer as users read it: "zip member saves/a.bin (deflate)".
    std::string Description{};
    // How the content is compressed inside the container.
    Compression Packing = Compression::None;
    // Zip: the member's path; PNG: the chunk's type ("gbAs"); RASTATE: the
    // block's id ("MEM ").
    std::string Name{};
    // RZIP: the version byte; DUCC: the header's version.
    int Version = 0;
    // RZIP: the decoded size of every chunk but the last.
    std::uint64_t ChunkSize = 0;

    bool operator==(const DecodedLayer&) const = default;
};

} // namespace marvek
