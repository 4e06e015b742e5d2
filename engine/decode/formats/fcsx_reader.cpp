#include "decode/formats/fcsx_reader.h"

#include "text/byte_count_text.h"
#include "decode/byte_order.h"
#include "decode/content_writer.h"
#include "decode/range_copier.h"
#include "decode/range_outcome.h"
#include "decode/streams/zlib_inflater.h"

#include <cerrno>
#include <string>

namespace marvek {

bool FcsxReader::Bids(const FileHead& head) { return head.StartsWith("FCSX"); }

std::string FcsxReader::Describe(const FileHead&) { return "FCEUX state (FCSX)"; }

DecodeOutcome FcsxReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    unsigned char header[HeaderSize];
    const std::int64_t got = ReadFullAt(fd, 0, header, sizeof header);
    if (got < 0) {
        return DecodeOutcome::Failed("cannot read the file: " + SystemReason(errno));
    }
    if (static_cast<std::uint64_t>(got) < HeaderSize) {
        return DecodeOutcome::Failed("the FCEUX state's header is cut short");
    }
    const std::uint64_t unpacked = LoadLittle32(header + 4);
    const std::uint32_t packed = LoadLittle32(header + 12);
    const bool stored = packed == Stored;
    const std::uint64_t data = size - HeaderSize;
    // Stored data is as long as the decoded size; FCEUX writes nothing after it.
    const std::uint64_t expected = stored ? unpacked : packed;
    if (expected != data) {
        return DecodeOutcome::Failed("the FCEUX state's header gives " + ByteCountText(expected) +
                                     (stored ? " of stored data" : " of zlib data") + ", but " +
                                     ByteCountText(data) + " follow it");
    }
    ContentWriter writer(options);
    if (!writer.WithinLimit(unpacked) || !writer.Start()) {
        return writer.Failure();
    }
    RangeDecodeResult result = stored ? RangeCopier::Copy(fd, HeaderSize, unpacked, writer)
                                      : ZlibInflater::Inflate(fd, HeaderSize, packed, unpacked, writer);
    const std::string damaged = "the FCEUX state's zlib data is damaged: ";
    const RangeOutcome::Texts texts{.Damaged = damaged,
                                    .CutShort = damaged + "it is cut short",
                                    .TooLong = "the FCEUX state's data decodes to more than the " +
                                               ByteCountText(unpacked) + " its header gives"};
    if (auto failure = RangeOutcome::Failure(result, writer, texts)) {
        return std::move(*failure);
    }
    if (result.Produced != unpacked) {
        return DecodeOutcome::Failed("the FCEUX state's data decodes to " + ByteCountText(result.Produced) +
                                     ", not the " + ByteCountText(unpacked) + " its header gives");
    }
    if (!stored && result.Consumed != packed) {
        return DecodeOutcome::Failed("the FCEUX state's zlib stream ends " + ByteCountText(packed - result.Consumed) +
                                     " before the length its header gives");
    }
    return writer.Finish({.Kind = ContainerKind::Fcsx,
                          .Description = stored ? "FCEUX state (stored)" : "FCEUX state (zlib)",
                          .Packing = stored ? Compression::None : Compression::Zlib});
}

} // namespace marvek
