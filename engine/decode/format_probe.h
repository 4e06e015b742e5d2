#pragma once

#include <cstdint>
#include <string>

namespace marvek {

// Tells packed formats apart by their first bytes (a PNG also by its chunk
// headers), never by the file's name. Cheap: a few KiB are read.
class FormatProbe {
public:
    enum class Format { None, Gzip, Zstd, Xz, Bzip2, Lz4, Zip, Rzip, Rastate, Ducc, PngState, Fcsx, Zlib };

    struct Finding {
        Format Kind = Format::None;
        int Version = 0; // RZIP: the version byte
    };

    // The format the content at the start of `fd` claims. Zlib means only a
    // valid two-byte zlib header: whether the file is one whole stream is up
    // to the reader.
    static Finding Identify(int fd, std::uint64_t size);

    // Identify, with a bare zlib header also checked by inflating what was
    // read, for a description shown before decoding.
    static Finding IdentifyForDisplay(int fd, std::uint64_t size);

    // The outer format as users know it, e.g. "zip archive"; empty for None.
    static std::string Describe(const Finding& finding);
};

} // namespace marvek
