#pragma once

#include "decode/content_writer.h"
#include "decode/decode_outcome.h"
#include "io/range_decode_result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marvek {

// Turns how a byte range of a file decoded (RangeDecodeResult) into the
// outcome of the format that holds it, so that every reader names a failure
// the same way: the writer's own refusal (limit, write error, cancel) and a
// read failure as they are, the rest with the format's texts.
class RangeOutcome {
public:
    // What a format says about its range.
    struct Texts {
        std::string Damaged{};   // put before the library's message
        std::string CutShort{};  // the range ended before the stream did
        std::string TooLong{};   // the stream yields more than it may
        // A damaged, cut or overlong range means the file is not this
        // format after all (bare zlib): raw instead of a failure.
        bool DamageMeansRaw = false;
    };

    // Nothing when the range decoded completely (the caller goes on); else
    // the outcome to return.
    static std::optional<DecodeOutcome> Failure(const RangeDecodeResult& result, const ContentWriter& writer,
                                                const Texts& texts);

    // The reason for bytes after the last stream of a format, where the
    // format allows nothing more: "7 stray bytes follow the gzip data at
    // offset 3050". Every stream format refuses them alike, so that a file
    // with something appended is never taken for its first part alone.
    static std::string StrayBytes(const std::string& format, std::uint64_t offset, std::uint64_t count);
};

} // namespace marvek
