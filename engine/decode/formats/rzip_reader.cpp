/*
 * Decodes an RZIP file, a header followed by chunks that each have a u32 length and their own zlib
 * stream or zstd frame. RzipReader::Decode checks the header, walks the chunks in file order and
 * gives each to one ChunkDecoder, which appends the output to the shared ContentWriter. Small zlib
 * chunks are inflated whole in memory; large zlib chunks and zstd chunks are streamed. At the end
 * the amount written must equal the total in the header.
 */
#include "decode/formats/rzip_reader.h"

#include "text/byte_count_text.h"
#include "decode/byte_order.h"
#include "decode/content_writer.h"
#include "decode/range_outcome.h"
#include "decode/streams/zlib_inflater.h"
#include "decode/streams/zstd_decoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace marvek {

namespace {

// Deflate never yields more than 1032 bytes per input byte, so that many
// bytes of output room (with some slack) cannot be too small for a chunk.
constexpr std::uint64_t DeflateMaxRatio = 1032;
// Chunks up to this size are inflated whole by libdeflate; larger ones
// (unusual chunk sizes) stream through zlib with fixed buffers.
constexpr std::uint64_t WholeChunkLimit = std::uint64_t{16} << 20;

// Lets unique_ptr release the decompressor with libdeflate's own function, as delete would not fit
// memory from that library.
struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One object serves all chunks of a file, so its decoders and buffers are reused. The version must
// be 1 or 2, since anything but 1 is decoded as zstd. It holds a reference to the writer, which
// must outlive it.
class ChunkDecoder {
public:
    ChunkDecoder(int fd, int version, std::uint64_t chunkSize, ContentWriter& writer)
        : Fd(fd), Version(version), ChunkSize(chunkSize), Writer(writer)
    {
    }

    // Decodes the chunk whose data of `packed` bytes starts at `dataOffset`;
    // `at` is the chunk's own offset, for messages. Nothing on success, else
    // the outcome to return.
    std::optional<DecodeOutcome> Decode(std::uint64_t at, std::uint64_t dataOffset, std::uint64_t packed)
    {
        const std::string chunk = "the RZIP chunk at offset " + std::to_string(at);
        const std::string tooLong = chunk + " decodes to more than the chunk size of " + ByteCountText(ChunkSize);
        // The output room is the chunk size or what the input could yield, whichever is less. With
        // a chunk size of 131072, 100 packed bytes get 100 * 1032 + 1024 = 104224 and 1000 packed
        // bytes get the full 131072. A u32 length times 1032 fits easily in 64 bits.
        const std::uint64_t room = std::min(ChunkSize, packed * DeflateMaxRatio + 1024);
        // Both sides are bounded, because a small chunk size can come with a huge packed length,
        // which must not lead to a buffer of that size.
        if (Version == 1 && room <= WholeChunkLimit && packed <= WholeChunkLimit) {
            return Inflate(chunk, tooLong, dataOffset, packed, room);
        }
        RangeDecodeResult result = Version == 1 ? ZlibInflater::Inflate(Fd, dataOffset, packed, ChunkSize, Writer)
                                                : Zstd.Decode(Fd, dataOffset, packed, ChunkSize, Writer);
        const std::string kind = Version == 1 ? "zlib stream" : "zstd frame";
        const RangeOutcome::Texts texts{.Damaged = chunk + " is damaged: ",
                                        .CutShort = chunk + " is damaged: its " + kind + " is incomplete",
                                        .TooLong = tooLong};
        if (auto failure = RangeOutcome::Failure(result, Writer, texts)) {
            return failure;
        }
        // A stream that ends properly may still leave part of the chunk unused, which counts as
        // damage.
        if (result.Consumed < packed) {
            return DecodeOutcome::Failed(chunk + " is damaged: bytes follow its " + kind);
        }
        return std::nullopt;
    }

private:
    // Reads the packed chunk into memory and inflates it in a single call, so the writer gets
    // nothing from a chunk that turns out to be damaged.
    std::optional<DecodeOutcome> Inflate(const std::string& chunk, const std::string& tooLong,
                                         std::uint64_t dataOffset, std::uint64_t packed, std::uint64_t room)
    {
        // Allocated at the first chunk that needs it, so a zstd file does without it.
        if (!Decompressor) {
            Decompressor.reset(libdeflate_alloc_decompressor());
            if (!Decompressor) {
                return DecodeOutcome::Failed("there is not enough memory to inflate the RZIP chunks");
            }
        }
        // The buffers only grow, so they may be larger than this chunk and hold bytes of an
        // earlier one. The calls below therefore pass `packed` and `room`, not the vectors' sizes.
        Packed.resize(std::max<std::size_t>(Packed.size(), static_cast<std::size_t>(packed)));
        Unpacked.resize(std::max<std::size_t>(Unpacked.size(), static_cast<std::size_t>(room)));
        const std::int64_t got = ReadFullAt(Fd, static_cast<std::int64_t>(dataOffset), Packed.data(), static_cast<std::size_t>(packed));
        if (got < 0) {
            return DecodeOutcome::Failed("cannot read the file: " + SystemReason(errno));
        }
        if (static_cast<std::uint64_t>(got) != packed) {
            return DecodeOutcome::Failed(chunk + " is cut short");
        }
        std::size_t taken = 0;
        std::size_t produced = 0;
        const libdeflate_result status = libdeflate_zlib_decompress_ex(
            Decompressor.get(), Packed.data(), static_cast<std::size_t>(packed), Unpacked.data(),
            static_cast<std::size_t>(room), &taken, &produced);
        if (status == LIBDEFLATE_INSUFFICIENT_SPACE) {
            // Running out of room means too much output only if the room was the chunk size. If
            // the ratio set it, valid deflate data could not have filled it, so the data itself is
            // invalid.
            return DecodeOutcome::Failed(room == ChunkSize ? tooLong : chunk + " is damaged: the zlib data is invalid");
        }
        if (status != LIBDEFLATE_SUCCESS) {
            return DecodeOutcome::Failed(chunk + " is damaged: the zlib data is invalid");
        }
        // libdeflate reports how much input the stream took, and a shortfall means that other
        // bytes follow it within the chunk.
        if (taken < packed) {
            return DecodeOutcome::Failed(chunk + " is damaged: bytes follow its zlib stream");
        }
        if (!Writer.Append(Unpacked.data(), produced)) {
            return Writer.Failure();
        }
        return std::nullopt;
    }

    int Fd;
    int Version;
    std::uint64_t ChunkSize;
    // Shared with RzipReader::Decode, which compares its size with the header's total after the
    // last chunk.
    ContentWriter& Writer;
    ZstdDecoder Zstd;
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> Decompressor;
    std::vector<unsigned char> Packed;
    std::vector<unsigned char> Unpacked;
};

} // namespace

// The version byte between the magic and the closing '#' is not judged here, so a file of an
// unknown version reaches Decode and gets a message that names the version.
bool RzipReader::Bids(const FileHead& head)
{
    return head.Bytes.size() >= 8 && head.StartsWith(std::string_view("#RZIPv", 6)) && head.Bytes[7] == '#';
}

// Relies on Bids having accepted the head, which guarantees that byte 6 is there.
std::string RzipReader::Describe(const FileHead& head) { return Name(head.Bytes[6]); }

// Must cope with any version, because Describe runs before Decode has refused the unknown ones.
std::string RzipReader::Name(int version)
{
    switch (version) {
    case 1:
        return "RetroArch RZIP v1 (zlib chunks)";
    case 2:
        return "RetroArch RZIP v2 (zstd chunks)";
    default:
        return "RetroArch RZIP v" + std::to_string(version) + " (unknown version)";
    }
}

DecodeOutcome RzipReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    unsigned char header[HeaderSize];
    const std::int64_t got = ReadFullAt(fd, 0, header, sizeof header);
    if (got < 0) {
        return DecodeOutcome::Failed("cannot read the file: " + SystemReason(errno));
    }
    if (static_cast<std::uint64_t>(got) < HeaderSize) {
        return DecodeOutcome::Failed("the RZIP header is cut short");
    }
    const int version = header[6];
    // Has to come before the ChunkDecoder is made, which tells only version 1 from the rest.
    if (version != 1 && version != 2) {
        return DecodeOutcome::Failed("RZIP version " + std::to_string(version) +
                                     " is not supported (only 1, with zlib chunks, and 2, with zstd chunks)");
    }
    const std::uint64_t chunkSize = LoadLittle32(header + 8);
    const std::uint64_t total = LoadLittle64(header + 12);
    if (chunkSize == 0) {
        return DecodeOutcome::Failed("the RZIP header gives a chunk size of 0");
    }
    ContentWriter writer(options);
    // The total claimed by the header is checked against the limit before any chunk is decoded.
    if (!writer.WithinLimit(total) || !writer.Start()) {
        return writer.Failure();
    }
    ChunkDecoder chunks(fd, version, chunkSize, writer);
    std::uint64_t offset = HeaderSize;
    while (offset < size) {
        if (writer.CancelRequested()) {
            return writer.Failure();
        }
        const std::string cutShort = "the RZIP chunk at offset " + std::to_string(offset) + " is cut short";
        unsigned char sizeField[4];
        // Besides catching a cut length field, this keeps the subtraction below from wrapping.
        // With 10 bytes left, the field takes 4 and the chunk may have at most 6.
        if (size - offset < sizeof sizeField) {
            return DecodeOutcome::Failed(cutShort);
        }
        const std::int64_t fieldGot = ReadFullAt(fd, static_cast<std::int64_t>(offset), sizeField, sizeof sizeField);
        if (fieldGot < 0) {
            return DecodeOutcome::Failed("cannot read the file: " + SystemReason(errno));
        }
        if (fieldGot < 4) {
            return DecodeOutcome::Failed(cutShort);
        }
        const std::uint64_t packed = LoadLittle32(sizeField);
        if (packed > size - offset - sizeof sizeField) {
            return DecodeOutcome::Failed(cutShort);
        }
        // A chunk may decode to less than the chunk size, the last one in particular; the header's
        // total is what shows whether something is missing.
        if (auto failure = chunks.Decode(offset, offset + sizeof sizeField, packed)) {
            return std::move(*failure);
        }
        // Chunks follow each other without padding.
        offset += sizeof sizeField + packed;
    }
    // A file cut exactly between two chunks passes the checks in the loop and is noticed only
    // here.
    if (writer.Size() < total) {
        return DecodeOutcome::Failed("the RZIP data is cut short: its chunks hold " + ByteCountText(writer.Size()) +
                                     " of the " + ByteCountText(total) + " its header gives");
    }
    // The chunk size caps single chunks but not their number, so extra chunks show up in this
    // comparison.
    if (writer.Size() > total) {
        return DecodeOutcome::Failed("the RZIP chunks hold " + ByteCountText(writer.Size()) + ", more than the " +
                                     ByteCountText(total) + " its header gives");
    }
    return writer.Finish({.Kind = ContainerKind::Rzip,
                          .Description = Name(version),
                          .Packing = version == 1 ? Compression::Zlib : Compression::Zstd,
                          .Version = version,
                          .ChunkSize = chunkSize});
}

} // namespace marvek
