#pragma once

#include "decode/streams/stream_codec.h"

#include <lzma.h>

#include <cstdint>
#include <string>

namespace marvek {

// One xz stream, decoded by liblzma, which checks the stream's own check
// (CRC or SHA-256) and its index.
class XzCodec final : public StreamCodec {
public:
    // The most memory the decoder may take for a stream's dictionary: far
    // above what xz -9 needs (65 MiB), so that a hostile header cannot ask
    // for gigabytes.
    static constexpr std::uint64_t MemoryLimit = std::uint64_t{1} << 30;

    XzCodec() = default;
    ~XzCodec() override;
    XzCodec(const XzCodec&) = delete;
    XzCodec& operator=(const XzCodec&) = delete;

    bool Begin() override;
    Step Run(Buffers& buffers) override;
    const std::string& Error() const override { return Problem; }

private:
    lzma_stream Stream = LZMA_STREAM_INIT;
    bool Started = false;
    std::string Problem;
};

} // namespace marvek
