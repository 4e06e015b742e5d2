/*
 * Reduces the decoder's innermost container kind to the few cases that layouts tell apart.
 */
#include "layout/state_container.h"

namespace marvek {

StateContainer ContainerOf(std::optional<ContainerKind> innermost)
{
    if (!innermost) {
        return StateContainer::File;
    }
    switch (*innermost) {
    case ContainerKind::PngState: return StateContainer::PngChunk;
    case ContainerKind::Rastate: return StateContainer::RastateMem;
    case ContainerKind::Fcsx: return StateContainer::Fcsx;
    case ContainerKind::Gzip:
    case ContainerKind::Zstd:
    case ContainerKind::Xz:
    case ContainerKind::Bzip2:
    case ContainerKind::Lz4:
    case ContainerKind::Zip:
    case ContainerKind::Rzip:
    case ContainerKind::Ducc:
    // Listed without a default, so compilers that warn about unhandled enumerators point here when
    // a kind is added.
    case ContainerKind::Zlib: break;
    }
    return StateContainer::File;
}

StateContainer ContainerOfLayers(const std::vector<DecodedLayer>& layers)
{
    // The last layer is the innermost: Gzip then PngState gives PngChunk.
    return ContainerOf(layers.empty() ? std::nullopt : std::optional<ContainerKind>(layers.back().Kind));
}

} // namespace marvek
