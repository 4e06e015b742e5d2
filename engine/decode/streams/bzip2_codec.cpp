/*
 * Wraps libbz2's decoder in the StreamCodec steps. Begin sets up fresh library state, and each Run
 * decodes from the unused input into the free output and moves both counts on.
 */
#include "decode/streams/bzip2_codec.h"

namespace marvek {

namespace {

std::string ErrorText(int status)
{
    switch (status) {
    case BZ_MEM_ERROR: return "out of memory";
    case BZ_DATA_ERROR: return "the compressed data is corrupt (a CRC does not match)";
    case BZ_DATA_ERROR_MAGIC: return "it is not a bzip2 stream";
    default: return "unknown error " + std::to_string(status);
    }
}

} // namespace

Bzip2Codec::~Bzip2Codec() { Stop(); }

void Bzip2Codec::Stop()
{
    // Started keeps the library's end call paired with a successful init, so Stop may run at any
    // time, even twice.
    if (Started) {
        BZ2_bzDecompressEnd(&Stream);
        Started = false;
    }
}

bool Bzip2Codec::Begin()
{
    Stop();
    // Zeroed allocator fields make libbz2 use malloc and free.
    Stream = bz_stream{};
    const int status = BZ2_bzDecompressInit(&Stream, 0, 0);
    if (status != BZ_OK) {
        Problem = ErrorText(status);
        return false;
    }
    Started = true;
    return true;
}

StreamCodec::Step Bzip2Codec::Run(Buffers& buffers)
{
    // The library's pointers are not const, but it never writes the input.
    Stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(buffers.In + buffers.InUsed));
    Stream.avail_in = static_cast<unsigned>(buffers.InSize - buffers.InUsed);
    Stream.next_out = reinterpret_cast<char*>(buffers.Out + buffers.OutUsed);
    Stream.avail_out = static_cast<unsigned>(buffers.OutSize - buffers.OutUsed);
    const int status = BZ2_bzDecompress(&Stream);
    // libbz2 counts avail_in down, so the used part is the size less what is left: 100 bytes with
    // 30 left gives 70.
    buffers.InUsed = buffers.InSize - Stream.avail_in;
    buffers.OutUsed = buffers.OutSize - Stream.avail_out;
    switch (status) {
    case BZ_OK: return Step::More;
    case BZ_STREAM_END: return Step::End;
    default: Problem = ErrorText(status); return Step::Failed;
    }
}

} // namespace marvek
