#pragma once

#include "decode/container_kind.h"
#include "decode/decode_options.h"
#include "decode/decode_outcome.h"
#include "decode/file_head.h"

#include <cstdint>
#include <string>

namespace marvek {

// One compressed stream (xz, bzip2 or an LZ4 frame), or several of the same
// kind in a row as the tools write them when files are joined, unpacked by
// that format's library (XzCodec, Bzip2Codec, Lz4Codec), which checks the
// stream's checksums. Between and after the streams only what the format
// allows may stand (xz: zero padding); any other byte is stray and refused
// with its offset. One reader for the three formats: each row of the format
// table takes its kind's functions, e.g. StreamReader::Decode<ContainerKind::Xz>.
class StreamReader {
public:
    template <ContainerKind Kind>
    static bool Bids(const FileHead& head)
    {
        return BidsAs(Kind, head);
    }
    template <ContainerKind Kind>
    static std::string Describe(const FileHead&)
    {
        return Name(Kind);
    }
    template <ContainerKind Kind>
    static DecodeOutcome Decode(int fd, std::uint64_t size, const DecodeOptions& options)
    {
        return DecodeAs(Kind, fd, size, options);
    }

    // The name users know the format by: "xz", "LZ4 frame", ...
    static std::string Name(ContainerKind kind);

private:
    static bool BidsAs(ContainerKind kind, const FileHead& head);
    static DecodeOutcome DecodeAs(ContainerKind kind, int fd, std::uint64_t size, const DecodeOptions& options);
};

} // namespace marvek
