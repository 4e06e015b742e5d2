#pragma once

#include <cstddef>
#include <string>

namespace marvek {

// One library's decoder of one kind of compressed stream (xz, bzip2, an LZ4
// frame), fed a block of input at a time by StreamReader. A codec decodes
// one stream and says where it ends; what may follow it is the reader's
// business.
class StreamCodec {
public:
    enum class Step {
        More,   // give it more input or room for output
        End,    // the stream is complete and all its output given out
        Failed, // the library refused the data; Error() says why
    };
    // The input block and the output room of one call, each with the count
    // of bytes used so far; Run advances both counts.
    struct Buffers {
        const unsigned char* In = nullptr;
        std::size_t InSize = 0;
        std::size_t InUsed = 0;
        unsigned char* Out = nullptr;
        std::size_t OutSize = 0;
        std::size_t OutUsed = 0;
    };

    virtual ~StreamCodec() = default;

    // Ready for a new stream from its first byte. False, with Error() set,
    // when the library cannot start (memory is short).
    virtual bool Begin() = 0;
    // Decodes what it can of the input into the output room.
    virtual Step Run(Buffers& buffers) = 0;
    virtual const std::string& Error() const = 0;
};

} // namespace marvek
