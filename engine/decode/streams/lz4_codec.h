#pragma once

#include "decode/streams/stream_codec.h"

#include <string>

struct LZ4F_dctx_s;

namespace marvek {

// One LZ4 frame (or a skippable frame), decoded by liblz4's frame API,
// which checks the block and content checksums the frame carries.
class Lz4Codec final : public StreamCodec {
public:
    Lz4Codec();
    ~Lz4Codec() override;
    Lz4Codec(const Lz4Codec&) = delete;
    Lz4Codec& operator=(const Lz4Codec&) = delete;

    bool Begin() override;
    Step Run(Buffers& buffers) override;
    const std::string& Error() const override { return Problem; }

private:
    LZ4F_dctx_s* Context = nullptr;
    std::string Problem;
};

} // namespace marvek
