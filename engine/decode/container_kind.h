#pragma once

namespace marvek {

// The containers a save state may be packed in, one per row of the format
// table.
enum class ContainerKind {
    Gzip,
    Zstd,
    Xz,
    Bzip2,
    Lz4,
    Zip,
    Rzip,
    Rastate,
    Ducc,
    Fcsx,
    PngState,
    Zlib,
};

} // namespace marvek
