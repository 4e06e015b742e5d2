#pragma once

namespace marvek {

// How the content inside a container is compressed: a zip member's method,
// the codec of RZIP chunks, DUCC data or a PNG chunk, or the stream itself.
enum class Compression {
    None,     // stored as it is
    Deflate,  // raw deflate (zip)
    Zlib,     // deflate with the zlib header and Adler-32
    Gzip,     // deflate in gzip members
    Zstd,
    Xz,
    Bzip2,
    Lz4,
    Lzma,     // zip's LZMA
    Unknown,  // a zip method the library named otherwise
};

} // namespace marvek
