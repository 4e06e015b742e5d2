/*
 * Unpacks an xz, bzip2 or LZ4 file into a ContentWriter, one stream after another. DecodeAs makes
 * one codec and starts it afresh with Begin for each stream, feeding it blocks from a RangeInput
 * and appending what comes out. The count of input the codec used gives the offset of the next
 * stream, and the bytes there must look like the same kind. Anything else left over fails the
 * whole decode. Callers must pass one of the three kinds, as CodecFor treats any other as LZ4.
 */
#include "decode/streams/stream_reader.h"

#include "decode/content_writer.h"
#include "decode/range_outcome.h"
#include "decode/streams/bzip2_codec.h"
#include "decode/streams/lz4_codec.h"
#include "decode/streams/xz_codec.h"
#include "decode/streams/xz_file_index.h"
#include "io/posix_io.h"
#include "io/range_input.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace marvek {

namespace {

using namespace std::string_view_literals;

constexpr std::size_t BlockSize = std::size_t{1} << 20;

Compression PackingOf(ContainerKind kind)
{
    switch (kind) {
    case ContainerKind::Xz: return Compression::Xz;
    case ContainerKind::Bzip2: return Compression::Bzip2;
    case ContainerKind::Lz4: return Compression::Lz4;
    default: return Compression::Unknown;
    }
}

std::unique_ptr<StreamCodec> CodecFor(ContainerKind kind)
{
    switch (kind) {
    case ContainerKind::Xz: return std::make_unique<XzCodec>();
    case ContainerKind::Bzip2: return std::make_unique<Bzip2Codec>();
    default: return std::make_unique<Lz4Codec>();
    }
}

// An LZ4 skippable frame: its magic is 0x184D2A50 to 0x184D2A5F.
bool SkippableLz4(const FileHead& head)
{
    // The magic is stored low byte first: 0x184D2A53 appears as 53 2a 4d 18, and 0x53 & 0xf0 gives
    // 0x50.
    const auto& bytes = head.Bytes;
    return bytes.size() >= 4 && (bytes[0] & 0xf0) == 0x50 && bytes[1] == 0x2a && bytes[2] == 0x4d && bytes[3] == 0x18;
}

// The bytes at `offset` as a head of their own, for the bids of a stream
// that follows another.
FileHead HeadAt(int fd, std::uint64_t offset, std::uint64_t size)
{
    FileHead head;
    head.Fd = fd;
    // The offset must not be past size, or the subtraction wraps around.
    head.Size = size - offset;
    // Sixteen bytes are enough for the longest test, bzip2's ten. A failed read leaves the head
    // empty.
    head.Bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(16, head.Size)));
    const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(offset), head.Bytes.data(), head.Bytes.size());
    head.Bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return head;
}

// Where xz's stream padding after `offset` ends: zero bytes, four at a
// time (a stray zero or three are the next byte's business).
std::uint64_t PastPadding(int fd, std::uint64_t offset, std::uint64_t size)
{
    // The length is a multiple of four, so a block full of zeros leaves the next read aligned to
    // the padding's groups of four.
    std::vector<unsigned char> block(std::size_t{64} << 10);
    while (offset < size) {
        const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(offset), block.data(),
                                            static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - offset)));
        if (got <= 0) {
            break;
        }
        std::size_t zeros = 0;
        while (zeros < static_cast<std::size_t>(got) && block[zeros] == 0) {
            ++zeros;
        }
        // Ten zeros before other data move the offset by 8. The two left over stay in place, so
        // the next bid sees them and the file is refused as having stray bytes.
        offset += zeros / 4 * 4;
        if (zeros < static_cast<std::size_t>(got) || zeros % 4 != 0) {
            break;
        }
    }
    return offset;
}

} // namespace

std::string StreamReader::Name(ContainerKind kind)
{
    switch (kind) {
    case ContainerKind::Xz: return "xz";
    case ContainerKind::Bzip2: return "bzip2";
    case ContainerKind::Lz4: return "LZ4 frame";
    default: return "stream";
    }
}

bool StreamReader::BidsAs(ContainerKind kind, const FileHead& head)
{
    switch (kind) {
    // The literal is split because "\xfd7" would be read as one longer hex escape. The sv suffix
    // keeps the final zero byte as part of the magic.
    case ContainerKind::Xz: return head.StartsWith("\xfd" "7zXZ\0"sv);
    case ContainerKind::Bzip2: {
        // "BZh", the block size digit, then a block or the end of the stream.
        const auto& bytes = head.Bytes;
        // Ten bytes are the three letters, the digit and the six-byte mark, so the memcmp calls
        // stay within the head.
        return bytes.size() >= 10 && head.StartsWith("BZh"sv) && bytes[3] >= '1' && bytes[3] <= '9' &&
               (std::memcmp(bytes.data() + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
                std::memcmp(bytes.data() + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0);
    }
    // A skippable frame does not bid here; DecodeAs accepts one only after an earlier frame.
    case ContainerKind::Lz4: return head.StartsWith("\x04\x22\x4d\x18"sv);
    default: return false;
    }
}

DecodeOutcome StreamReader::DecodeAs(ContainerKind kind, int fd, std::uint64_t size, const DecodeOptions& options)
{
    const std::string name = Name(kind);
    const std::string damaged = "the " + name + " data is damaged: ";
    const std::unique_ptr<StreamCodec> codec = CodecFor(kind);
    ContentWriter writer(options);
    if (!writer.Start()) {
        return writer.Failure();
    }
    std::vector<unsigned char> output(BlockSize);
    std::uint64_t at = 0; // where the next stream starts
    // The first stream is decoded without a bid, which leaves it to the codec to refuse other
    // data.
    do {
        if (!codec->Begin()) {
            return DecodeOutcome::Failed("cannot unpack " + name + ": " + codec->Error());
        }
        RangeInput input(fd, at, size - at, BlockSize);
        const std::uint64_t streamDecoded = writer.Size();  // before this stream
        StreamCodec::Buffers buffers;
        for (;;) {
            // Asked once a round, so a cancel waits for at most one call of the codec and its
            // append.
            if (writer.CancelRequested()) {
                return writer.Failure();
            }
            // A codec may leave input unused when its output is full, so the block is replaced
            // only once all of it is taken.
            if (buffers.InUsed == buffers.InSize && !input.Done()) {
                RangeDecodeResult read;
                const std::int64_t got = input.Next(read);
                if (got < 0) {
                    return DecodeOutcome::Failed(read.Message);
                }
                buffers.In = input.Data();
                buffers.InSize = static_cast<std::size_t>(got);
                buffers.InUsed = 0;
            }
            buffers.Out = output.data();
            buffers.OutSize = output.size();
            buffers.OutUsed = 0;
            const StreamCodec::Step step = codec->Run(buffers);
            // Appended before the step is judged, since End or Failed may come with bytes too. The
            // xz index check below is given a count that includes them.
            if (buffers.OutUsed > 0 && !writer.Append(output.data(), buffers.OutUsed)) {
                return writer.Failure();
            }
            if (step == StreamCodec::Step::Failed) {
                // The file offset the codec had reached: what was read of this stream, less the
                // part of the block it did not use.
                const std::uint64_t failedAt = at + input.BytesRead() - (buffers.InSize - buffers.InUsed);
                const std::optional<std::string> index =
                    kind == ContainerKind::Xz ? XzFileIndex::Mismatch(fd, size, at, failedAt, writer.Size() - streamDecoded)
                                              : std::nullopt;
                return DecodeOutcome::Failed(damaged + index.value_or(codec->Error()));
            }
            if (step == StreamCodec::Step::End) {
                break;
            }
            // All input taken and nothing more comes out: the stream stops
            // before its end.
            if (buffers.InUsed == buffers.InSize && input.Done() && buffers.OutUsed == 0) {
                return DecodeOutcome::Failed("the " + name + " data is cut short");
            }
        }
        // The input block usually reaches past the stream's end. With 1048576 bytes read and 1000
        // of them used, the next stream starts 1000 bytes further on, and a new RangeInput reads
        // the rest again.
        at += input.BytesRead() - (buffers.InSize - buffers.InUsed);
        // Padding has to be passed before the bid, which expects the next stream's magic right at
        // the offset.
        if (kind == ContainerKind::Xz) {
            at = PastPadding(fd, at, size);
        }
    } while (at < size && (BidsAs(kind, HeadAt(fd, at, size)) ||
                           (kind == ContainerKind::Lz4 && SkippableLz4(HeadAt(fd, at, size)))));
    // Bytes that begin no further stream of this kind fail the decode, even though everything
    // before them was unpacked.
    if (at < size) {
        return DecodeOutcome::Failed(RangeOutcome::StrayBytes(name, at, size - at));
    }
    return writer.Finish({.Kind = kind, .Description = name, .Packing = PackingOf(kind)});
}

} // namespace marvek
