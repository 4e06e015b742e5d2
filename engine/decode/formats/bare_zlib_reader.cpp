/*
 * Decodes a file that is a single zlib stream from first byte to last, and treats near misses as
 * raw. Bids tests the two header bytes and then trial-inflates the head; Decode inflates the whole
 * file into a ContentWriter. Both compare the input the stream used with the file's size, because
 * a stream that ends early only looked like this format.
 */
#include "decode/formats/bare_zlib_reader.h"

#include "decode/content_writer.h"
#include "decode/range_outcome.h"
#include "decode/streams/zlib_inflater.h"

#include <zlib.h>

#include <limits>
#include <vector>

namespace marvek {

namespace {

// Whether the bytes read so far could be the start of one zlib stream that
// fills the whole file.
bool InflatesAsFar(const std::vector<unsigned char>& head, std::uint64_t size)
{
    // The zeroed structure gives zlib null allocator pointers, which select its default ones;
    // inflateInit reads them.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    // Scratch output, overwritten on each round: only the status and the input count matter here.
    std::vector<unsigned char> out(std::size_t{1} << 16);
    z.next_in = const_cast<unsigned char*>(head.data());
    z.avail_in = static_cast<uInt>(head.size());
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        // With the input used up and output room left, inflate has nothing more to give. If the
        // output was filled instead, some may be pending, so another round is needed.
        if (status == Z_OK && z.avail_in == 0 && z.avail_out > 0) {
            break;
        }
    }
    const bool ended = status == Z_STREAM_END;
    const bool wholeFile = head.size() == size;
    const std::uint64_t taken = z.total_in;
    inflateEnd(&z);
    if (ended) {
        // A stream that ends after 90 bytes of a 100-byte file is refused.
        return taken == size;
    }
    // Still inflating: fine unless this was all there is.
    return (status == Z_OK || status == Z_BUF_ERROR) && !wholeFile;
}

// Both failure checks in Decode use these texts, so a stream that does not inflate counts as
// another kind of file, not as a damaged one.
RangeOutcome::Texts NotThisFormat() { return {.DamageMeansRaw = true}; }

} // namespace

// Reads two bytes, which the caller must have. For 0x78 0x9c the method is 8, the window 7, bit
// 0x20 is clear, and 0x78 * 256 + 0x9c = 30876 = 31 * 996, so the header is valid.
bool BareZlibReader::ValidHeader(const unsigned char* head)
{
    const unsigned method = head[0] & 0x0f;
    const unsigned window = head[0] >> 4;
    const bool presetDictionary = (head[1] & 0x20) != 0;
    return method == 8 && window <= 7 && !presetDictionary && (head[0] * 256u + head[1]) % 31 == 0;
}

bool BareZlibReader::Bids(const FileHead& head)
{
    // The length test must come first, as ValidHeader reads two bytes; the trial inflation, the
    // costly step, runs last.
    return head.Bytes.size() >= 2 && ValidHeader(head.Bytes.data()) && InflatesAsFar(head.Bytes, head.Size);
}

std::string BareZlibReader::Describe(const FileHead&) { return "zlib stream"; }

DecodeOutcome BareZlibReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    // A zlib stream does not state its decoded size, so only the writer's limit bounds the output.
    constexpr std::uint64_t unbounded = std::numeric_limits<std::uint64_t>::max();
    ContentWriter writer(options);
    if (!writer.Start()) {
        return writer.Failure();
    }
    const RangeDecodeResult result = ZlibInflater::Inflate(fd, 0, size, unbounded, writer);
    if (result.Status == RangeDecodeResult::End::WriterStopped && writer.LimitReached()) {
        // Past the limit: a refusal only if the file really is one whole
        // stream, which takes inflating the rest without keeping it.
        const RangeDecodeResult check =
            ZlibInflater::Inflate(fd, 0, size, unbounded, writer, ZlibInflater::Wrapper::Zlib, false);
        if (check.Status == RangeDecodeResult::End::Complete && check.Consumed == size) {
            return writer.Failure();
        }
        if (auto failure = RangeOutcome::Failure(check, writer, NotThisFormat())) {
            return std::move(*failure);
        }
        return DecodeOutcome::Raw();
    }
    if (auto failure = RangeOutcome::Failure(result, writer, NotThisFormat())) {
        return std::move(*failure);
    }
    // Bytes after the end of the stream make the file raw, even though its content has been
    // inflated by now.
    if (result.Consumed != size) {
        return DecodeOutcome::Raw();
    }
    return writer.Finish({.Kind = ContainerKind::Zlib, .Description = "zlib stream", .Packing = Compression::Zlib});
}

} // namespace marvek
