#include "decode/formats/ducc_reader.h"

#include "text/byte_count_text.h"
#include "decode/byte_order.h"
#include "decode/content_writer.h"
#include "decode/range_copier.h"
#include "decode/streams/zlib_inflater.h"
#include "decode/streams/zstd_decoder.h"

#include <cerrno>
#include <string>

namespace marvek {

namespace {

constexpr std::uint64_t FieldsOffset = 200;
constexpr std::uint64_t HeaderEnd = 216;

} // namespace

DecodeOutcome DuccReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    unsigned char header[HeaderEnd];
    const std::int64_t got = ReadFullAt(fd, 0, header, sizeof header);
    if (got < 0) {
        return DecodeOutcome::Failed("cannot read the file: " + SystemReason(errno));
    }
    if (static_cast<std::uint64_t>(got) < HeaderEnd) {
        return DecodeOutcome::Failed("the DUCC header is cut short");
    }
    const std::string version = "the DUCC header (version " + std::to_string(LoadLittle32(header + 4)) + ")";
    const std::uint32_t compression = LoadLittle32(header + FieldsOffset);
    const std::uint64_t packed = LoadLittle32(header + FieldsOffset + 4);
    const std::uint64_t unpacked = LoadLittle32(header + FieldsOffset + 8);
    const std::uint64_t offset = LoadLittle32(header + FieldsOffset + 12);
    if (compression > 2) {
        return DecodeOutcome::Failed(version + " gives an unknown compression type " + std::to_string(compression));
    }
    // Uncompressed data is as long as its decoded size says.
    const std::uint64_t stored = compression == 0 ? unpacked : packed;
    if (offset < HeaderEnd || offset > size || stored > size - offset) {
        return DecodeOutcome::Failed(version + " puts " + ByteCountText(stored) + " of data at offset " +
                                     std::to_string(offset) + ", outside the file of " + ByteCountText(size));
    }
    ContentWriter writer(options);
    if (!writer.WithinLimit(unpacked) || !writer.Start()) {
        return writer.Failure();
    }
    static constexpr const char* Methods[] = {"uncompressed", "zlib", "zstd"};
    const std::string description = std::string("DuckStation state data (") + Methods[compression] + ")";
    if (compression == 0) {
        bool stopped = false;
        const std::string problem = RangeCopier::Copy(fd, offset, unpacked, writer, stopped);
        if (stopped) {
            return writer.Failure();
        }
        if (!problem.empty()) {
            return DecodeOutcome::Failed(problem);
        }
        return writer.Finish(description);
    }
    RangeDecodeResult result;
    if (compression == 1) {
        result = ZlibInflater::Inflate(fd, offset, packed, unpacked, writer);
    } else {
        ZstdDecoder zstd;
        result = zstd.Decode(fd, offset, packed, unpacked, writer);
    }
    const std::string damaged = std::string("the DUCC state's ") + Methods[compression] + " data is damaged: ";
    switch (result.Status) {
    case RangeDecodeResult::End::Complete:
        if (result.Produced != unpacked) {
            return DecodeOutcome::Failed("the DUCC state's data decodes to " + ByteCountText(result.Produced) +
                                         ", not the " + ByteCountText(unpacked) + " its header gives");
        }
        return writer.Finish(description);
    case RangeDecodeResult::End::Damaged:
        return DecodeOutcome::Failed(damaged + result.Message);
    case RangeDecodeResult::End::CutShort:
        return DecodeOutcome::Failed(damaged + "it is cut short");
    case RangeDecodeResult::End::TooLong:
        return DecodeOutcome::Failed("the DUCC state's data decodes to more than the " + ByteCountText(unpacked) +
                                     " its header gives");
    case RangeDecodeResult::End::ReadFailed:
        return DecodeOutcome::Failed(result.Message);
    case RangeDecodeResult::End::WriterStopped:
        break;
    }
    return writer.Failure();
}

} // namespace marvek
