/*
 * Decodes a DUCC state into a ContentWriter, guided by four header fields. Decode checks the
 * fields against the file's size and the limit before it produces output, then copies, inflates or
 * unzstds the data range. The amount produced must equal the decoded size in the header, or the
 * file fails with a message.
 */
#include "decode/formats/ducc_reader.h"

#include "text/byte_count_text.h"
#include "decode/byte_order.h"
#include "decode/content_writer.h"
#include "decode/range_copier.h"
#include "decode/range_outcome.h"
#include "decode/streams/zlib_inflater.h"
#include "decode/streams/zstd_decoder.h"

#include <cerrno>
#include <string>
#include <string_view>

namespace marvek {

namespace {

// Four u32 fields start here, at 200, 204, 208 and 212, so the header that must be present ends at
// 216.
constexpr std::uint64_t FieldsOffset = 200;
constexpr std::uint64_t HeaderEnd = 216;

// Indexed by the header's compression value, in the same order as Methods in Decode; a new method
// needs an entry in both.
constexpr Compression Packings[] = {Compression::None, Compression::Zlib, Compression::Zstd};

} // namespace

// The four magic bytes alone decide, so a file with a bad header after them is reported as failed
// and not compared raw.
bool DuccReader::Bids(const FileHead& head) { return head.StartsWith(std::string_view("DUCC", 4)); }

std::string DuccReader::Describe(const FileHead&) { return "DuckStation state (DUCC)"; }

DecodeOutcome DuccReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    unsigned char header[HeaderEnd];
    const std::int64_t got = ReadFullAt(fd, 0, header, sizeof header);
    if (got < 0) {
        return DecodeOutcome::Failed("cannot read the file: " + SystemReason(errno));
    }
    // A failed read is handled above, so the cast sees no negative count.
    if (static_cast<std::uint64_t>(got) < HeaderEnd) {
        return DecodeOutcome::Failed("the DUCC header is cut short");
    }
    const std::string version = "the DUCC header (version " + std::to_string(LoadLittle32(header + 4)) + ")";
    const std::uint32_t compression = LoadLittle32(header + FieldsOffset);
    // The u32 fields are widened to 64 bits to be compared with the file's size without narrowing
    // it.
    const std::uint64_t packed = LoadLittle32(header + FieldsOffset + 4);
    const std::uint64_t unpacked = LoadLittle32(header + FieldsOffset + 8);
    const std::uint64_t offset = LoadLittle32(header + FieldsOffset + 12);
    // This must precede the uses of Methods and Packings, which have three entries each.
    if (compression > 2) {
        return DecodeOutcome::Failed(version + " gives an unknown compression type " + std::to_string(compression));
    }
    // Uncompressed data is as long as its decoded size says.
    const std::uint64_t stored = compression == 0 ? unpacked : packed;
    // The offset is tested against the size before the subtraction, which would wrap otherwise. In
    // a file of 1000 bytes with offset 216, 784 stored bytes fit and 785 do not. Bytes after the
    // data are accepted.
    if (offset < HeaderEnd || offset > size || stored > size - offset) {
        return DecodeOutcome::Failed(version + " puts " + ByteCountText(stored) + " of data at offset " +
                                     std::to_string(offset) + ", outside the file of " + ByteCountText(size));
    }
    ContentWriter writer(options);
    // The size the header claims is held against the limit first, so a state too large is refused
    // before anything is decoded.
    if (!writer.WithinLimit(unpacked) || !writer.Start()) {
        return writer.Failure();
    }
    static constexpr const char* Methods[] = {"uncompressed", "zlib", "zstd"};
    const DecodedLayer layer{.Kind = ContainerKind::Ducc,
                             .Description = std::string("DuckStation state data (") + Methods[compression] + ")",
                             .Packing = Packings[compression],
                             .Version = static_cast<int>(LoadLittle32(header + 4))};
    RangeDecodeResult result;
    if (compression == 0) {
        result = RangeCopier::Copy(fd, offset, unpacked, writer);
    } else if (compression == 1) {
        // The decoded size is also the cap on output: a stream that yields more is stopped and
        // reported with the TooLong text.
        result = ZlibInflater::Inflate(fd, offset, packed, unpacked, writer);
    } else {
        ZstdDecoder zstd;
        result = zstd.Decode(fd, offset, packed, unpacked, writer);
    }
    const std::string damaged = std::string("the DUCC state's ") + Methods[compression] + " data is damaged: ";
    const RangeOutcome::Texts texts{.Damaged = damaged,
                                    .CutShort = damaged + "it is cut short",
                                    .TooLong = "the DUCC state's data decodes to more than the " +
                                               ByteCountText(unpacked) + " its header gives"};
    if (auto failure = RangeOutcome::Failure(result, writer, texts)) {
        return std::move(*failure);
    }
    // The cap catches only too much output; data that ends cleanly but early is caught here.
    if (result.Produced != unpacked) {
        return DecodeOutcome::Failed("the DUCC state's data decodes to " + ByteCountText(result.Produced) +
                                     ", not the " + ByteCountText(unpacked) + " its header gives");
    }
    return writer.Finish(layer);
}

} // namespace marvek
