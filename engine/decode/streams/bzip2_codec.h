#pragma once

#include "decode/streams/stream_codec.h"

#include <bzlib.h>

#include <string>

namespace marvek {

// One bzip2 stream, decoded by libbz2, which checks every block's CRC and
// the stream's combined one.
class Bzip2Codec final : public StreamCodec {
public:
    Bzip2Codec() = default;
    ~Bzip2Codec() override;
    Bzip2Codec(const Bzip2Codec&) = delete;
    Bzip2Codec& operator=(const Bzip2Codec&) = delete;

    bool Begin() override;
    Step Run(Buffers& buffers) override;
    const std::string& Error() const override { return Problem; }

private:
    void Stop();

    bz_stream Stream{};
    bool Started = false;
    std::string Problem;
};

} // namespace marvek
