/*
 * Drives liblz4's frame decoder through the StreamCodec steps, with one context made in the
 * constructor and reset for each frame.
 */
#include "decode/streams/lz4_codec.h"

#include <lz4frame.h>

namespace marvek {

Lz4Codec::Lz4Codec()
{
    if (LZ4F_isError(LZ4F_createDecompressionContext(&Context, LZ4F_VERSION))) {
        // The constructor cannot return a failure, so a null context carries it to Begin.
        Context = nullptr;
    }
}

Lz4Codec::~Lz4Codec() { LZ4F_freeDecompressionContext(Context); }

bool Lz4Codec::Begin()
{
    if (Context == nullptr) {
        Problem = "out of memory";
        return false;
    }
    LZ4F_resetDecompressionContext(Context);
    return true;
}

StreamCodec::Step Lz4Codec::Run(Buffers& buffers)
{
    // Both sizes go in as what is available and come back as bytes taken and bytes produced.
    std::size_t in = buffers.InSize - buffers.InUsed;
    std::size_t out = buffers.OutSize - buffers.OutUsed;
    const std::size_t hint =
        LZ4F_decompress(Context, buffers.Out + buffers.OutUsed, &out, buffers.In + buffers.InUsed, &in, nullptr);
    buffers.InUsed += in;
    buffers.OutUsed += out;
    if (LZ4F_isError(hint)) {
        Problem = LZ4F_getErrorName(hint);
        return Step::Failed;
    }
    // 0: the frame is decoded and its output all given out.
    return hint == 0 ? Step::End : Step::More;
}

} // namespace marvek
