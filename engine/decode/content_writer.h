#pragma once

#include "decode/decode_options.h"
#include "decode/decoded_layer.h"
#include "decode/decode_outcome.h"
#include "io/posix_io.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace marvek {

// Where one layer's decoded bytes go: an unnamed temporary file that grows
// up to the options' limit. Every reader writes through one, so the limit,
// the cancel request and write errors are handled alike.
class ContentWriter {
public:
    explicit ContentWriter(const DecodeOptions& options);

    // Creates the unnamed file. False with the failure recorded.
    bool Start();
    // Appends `size` bytes. False with the failure recorded when they would
    // take the content past the limit or cannot be written.
    bool Append(const void* data, std::size_t size);
    // True, with the failure recorded, when the caller asked to stop.
    bool CancelRequested();
    // For a size known before decoding: true when `size` bytes are within
    // the limit, else false with the failure recorded.
    bool WithinLimit(std::uint64_t size);
    // For a size known before decoding: decodes in one call into the
    // content's `size` bytes, mapped into memory, so that they are written
    // once and never copied. `decode` returns whether it filled them all;
    // false leaves the content empty, with no failure recorded, so that the
    // caller can take the slower path.
    template <typename Decode>
    bool DecodeInPlace(std::uint64_t size, Decode decode)
    {
        if (size == 0 || size > Options.Limit || Written != 0 || size > std::uint64_t{1} << 40) {
            return false;
        }
        bool filled = false;
        {
            MappedRegion room(File.Get(), static_cast<std::size_t>(size));
            filled = room.Data() != nullptr && decode(room.Data(), static_cast<std::size_t>(size));
        }
        if (!filled) {
            ResizeFile(File.Get(), 0);
            return false;
        }
        Written = size;
        return true;
    }

    std::uint64_t Size() const { return Written; }
    std::uint64_t Limit() const { return Options.Limit; }
    // The recorded failure is the limit.
    bool LimitReached() const { return OverLimit; }

    // The content, with the layer it was taken out of.
    DecodeOutcome Finish(DecodedLayer layer);
    // The recorded failure (limit, write error or cancel request).
    DecodeOutcome Failure() const;

    static std::string LimitReason(std::uint64_t limit);

private:
    const DecodeOptions& Options;
    UniqueFd File;
    std::uint64_t Written = 0;
    std::string Problem;
    bool OverLimit = false;
    bool Cancelled = false;
};

} // namespace marvek
