/*
 * Decodes an FCEUX state: a 16-byte header, then data that is either stored or one zlib stream.
 * The header must account for each byte of the file, so the length it gives is compared with what
 * follows before output starts. The decoded amount is checked against the header as well, and each
 * way the inflation can end gets its own message.
 */
#include "decode/formats/fcsx_reader.h"

#include "text/byte_count_text.h"
#include "decode/byte_order.h"
#include "decode/content_writer.h"
#include "decode/range_copier.h"
#include "decode/streams/zlib_inflater.h"

#include <cerrno>
#include <string>

namespace marvek {

// The magic is not tested here, so the caller must have recognised the file. The emulator's
// version at offset 8 is not used.
DecodeOutcome FcsxReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    unsigned char header[HeaderSize];
    const std::int64_t got = ReadFullAt(fd, 0, header, sizeof header);
    if (got < 0) {
        return DecodeOutcome::Failed("cannot read the file: " + SystemReason(errno));
    }
    // With a full header read, the subtraction of HeaderSize from the file's size below cannot
    // wrap.
    if (static_cast<std::uint64_t>(got) < HeaderSize) {
        return DecodeOutcome::Failed("the FCEUX state's header is cut short");
    }
    const std::uint64_t unpacked = LoadLittle32(header + 4);
    const std::uint32_t packed = LoadLittle32(header + 12);
    // 0xFFFFFFFF in the length field is a marker and must not be taken as a length.
    const bool stored = packed == Stored;
    const std::uint64_t data = size - HeaderSize;
    // Stored data is as long as the decoded size; FCEUX writes nothing after it.
    const std::uint64_t expected = stored ? unpacked : packed;
    // Both too few and too many bytes are refused. In a file of 1016 bytes 1000 follow the header,
    // so a zlib length of 990 fails, as does a stored state with a decoded size of 990.
    if (expected != data) {
        return DecodeOutcome::Failed("the FCEUX state's header gives " + ByteCountText(expected) +
                                     (stored ? " of stored data" : " of zlib data") + ", but " +
                                     ByteCountText(data) + " follow it");
    }
    ContentWriter writer(options);
    // Checks the claimed size against the limit before any output is made.
    if (!writer.WithinLimit(unpacked) || !writer.Start()) {
        return writer.Failure();
    }
    if (stored) {
        bool stopped = false;
        const std::string problem = RangeCopier::Copy(fd, HeaderSize, unpacked, writer, stopped);
        // A stop by the writer is looked at first, because the reason is then held by the writer
        // and not in the problem text.
        if (stopped) {
            return writer.Failure();
        }
        if (!problem.empty()) {
            return DecodeOutcome::Failed(problem);
        }
        return writer.Finish("FCEUX state (stored)");
    }
    const RangeDecodeResult result = ZlibInflater::Inflate(fd, HeaderSize, packed, unpacked, writer);
    const std::string damaged = "the FCEUX state's zlib data is damaged: ";
    switch (result.Status) {
    case RangeDecodeResult::End::Complete:
        // Output past the decoded size ends as TooLong, so a mismatch here means that the stream
        // gave too little.
        if (result.Produced != unpacked) {
            return DecodeOutcome::Failed("the FCEUX state's data decodes to " + ByteCountText(result.Produced) +
                                         ", not the " + ByteCountText(unpacked) + " its header gives");
        }
        // The stream can finish before the range it was given does. Inflate reads at most `packed`
        // bytes, so the subtraction in the message cannot wrap.
        if (result.Consumed != packed) {
            return DecodeOutcome::Failed("the FCEUX state's zlib stream ends " +
                                         ByteCountText(packed - result.Consumed) +
                                         " before the length its header gives");
        }
        return writer.Finish("FCEUX state (zlib)");
    case RangeDecodeResult::End::Damaged:
        return DecodeOutcome::Failed(damaged + result.Message);
    case RangeDecodeResult::End::CutShort:
        return DecodeOutcome::Failed(damaged + "it is cut short");
    case RangeDecodeResult::End::TooLong:
        return DecodeOutcome::Failed("the FCEUX state's data decodes to more than the " + ByteCountText(unpacked) +
                                     " its header gives");
    // A read error says nothing about the data, so the message goes out without the damage prefix.
    case RangeDecodeResult::End::ReadFailed:
        return DecodeOutcome::Failed(result.Message);
    // Leaves the switch for the shared return below, where the writer gives its reason for
    // stopping.
    case RangeDecodeResult::End::WriterStopped:
        break;
    }
    return writer.Failure();
}

} // namespace marvek
