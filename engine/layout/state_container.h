#pragma once

#include "decode/container_kind.h"
#include "decode/decoded_layer.h"

#include <optional>
#include <vector>

namespace marvek {

// What held a state's decoded bytes, as far as layouts care: the bytes of a
// file as the emulator wrote it (read as it is, or out of a container that
// only packs a file: gzip, zstd, xz, bzip2, LZ4, zip, RZIP, DUCC, zlib), the
// gbAs chunk of a PNG, RetroArch's MEM block, or an FCEUX state file.
enum class StateContainer { File, PngChunk, RastateMem, Fcsx };

// The container of a state's innermost layer (its kind as the decoder
// recorded it; nothing for a file read as it is), whatever wraps it.
StateContainer ContainerOf(std::optional<ContainerKind> innermost);
// The same from the layers the decoder took off, outermost first.
StateContainer ContainerOfLayers(const std::vector<DecodedLayer>& layers);

} // namespace marvek
