/*
 * Fits liblzma's stream decoder to the StreamCodec steps. Begin prepares it for one stream, and
 * Run lends it the caller's buffers for a single call and turns its status into a step.
 */
#include "decode/streams/xz_codec.h"

namespace marvek {

namespace {

std::string ErrorText(lzma_ret status)
{
    switch (status) {
    case LZMA_MEM_ERROR: return "out of memory";
    // The figure repeats XzCodec::MemoryLimit, so change both together.
    case LZMA_MEMLIMIT_ERROR: return "the stream needs more than 1 GiB of memory to decode";
    case LZMA_FORMAT_ERROR: return "it is not an xz stream";
    case LZMA_OPTIONS_ERROR: return "it uses options this decoder does not support";
    case LZMA_DATA_ERROR: return "the compressed data is corrupt";
    case LZMA_BUF_ERROR: return "the compressed data is cut short";
    default: return "unknown error " + std::to_string(static_cast<int>(status));
    }
}

} // namespace

XzCodec::~XzCodec()
{
    if (Started) {
        lzma_end(&Stream);
    }
}

// There is no lzma_end between streams: liblzma lets an lzma_stream be initialised again and
// reuses its memory.
bool XzCodec::Begin()
{
    // One stream: without LZMA_CONCATENATED the decoder stops at its end,
    // so that the reader learns where it is.
    const lzma_ret status = lzma_stream_decoder(&Stream, MemoryLimit, 0);
    // Set even when the call failed, so that the destructor releases whatever was allocated.
    Started = true;
    if (status != LZMA_OK) {
        Problem = ErrorText(status);
        return false;
    }
    return true;
}

StreamCodec::Step XzCodec::Run(Buffers& buffers)
{
    Stream.next_in = buffers.In + buffers.InUsed;
    Stream.avail_in = buffers.InSize - buffers.InUsed;
    Stream.next_out = buffers.Out + buffers.OutUsed;
    Stream.avail_out = buffers.OutSize - buffers.OutUsed;
    const lzma_ret status = lzma_code(&Stream, LZMA_RUN);
    // avail_in now holds what is left, so 100 bytes with 30 left count as 70 used.
    buffers.InUsed = buffers.InSize - Stream.avail_in;
    buffers.OutUsed = buffers.OutSize - Stream.avail_out;
    switch (status) {
    case LZMA_OK:
    case LZMA_BUF_ERROR: // no progress this time; the reader tells a cut stream
        return Step::More;
    case LZMA_STREAM_END: return Step::End;
    default: Problem = ErrorText(status); return Step::Failed;
    }
}

} // namespace marvek
