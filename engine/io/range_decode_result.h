#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace marvek {

// How decoding one compressed byte range of a file ended.
struct RangeDecodeResult {
    enum class End {
        Complete,      // the stream reached its end
        Damaged,       // the library refused the data; Message says why
        CutShort,      // the range ended before the stream did
        TooLong,       // the stream yields more than the allowed output
        ReadFailed,    // the file could not be read; Message says why
        WriterStopped, // the content writer refused (limit, write error, cancel)
        Stray,         // bytes that start no stream follow one; Message says where
    };
    End Status = End::Complete;
    std::string Message;
    // Bytes of the range the stream took, up to its end (Stray: up to the
    // first stray byte).
    std::uint64_t Consumed = 0;
    // Bytes the stream yielded.
    std::uint64_t Produced = 0;

    // Sets how it ended, for a `return result.Ending(...)`.
    RangeDecodeResult& Ending(End status, std::string message = {})
    {
        Status = status;
        Message = std::move(message);
        return *this;
    }
};

} // namespace marvek
