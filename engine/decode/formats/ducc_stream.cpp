/*
 * Streams a DUCC state's data as it is decoded, without first building the whole content. Open
 * reads and checks the header, creates a StreamedContent of the decoded size and starts it with a
 * callable that copies, inflates or unzstds the data range. The callable reports success as
 * nullopt and failure as a message. When Open returns null there is no message; DuccReader::Decode
 * checks the same fields and words the errors.
 */
#include "decode/formats/ducc_stream.h"

#include "decode/byte_order.h"
#include "decode/streams/range_stream_decoders.h"
#include "io/posix_io.h"
#include "io/range_input.h"

#include <limits>
#include <optional>
#include <string>

namespace marvek {

namespace {

// The same layout as in DuccReader; the two must stay in step.
constexpr std::uint64_t FieldsOffset = 200;
constexpr std::uint64_t HeaderEnd = 216;
constexpr std::size_t InputBlock = std::size_t{256} << 10;

// The checked header fields that the started work needs, captured by value so that it holds no
// reference to Open's locals.
struct Data {
    std::uint32_t Compression;  // 0 none, 1 zlib, 2 zstd
    std::uint64_t Offset;
    std::uint64_t Stored;       // its bytes in the file
};

// A null Cancel means the work cannot be cancelled. Relaxed order is enough, since the flag is
// read for its own value and guards no other data.
bool CancelRequested(const DecodeOptions& options)
{
    return options.Cancel != nullptr && options.Cancel->load(std::memory_order_relaxed);
}

// Passes on uncompressed data block by block, looking at the cancel flag before each read.
std::optional<std::string> Copy(StreamedContent& stream, int fd, const Data& data, const DecodeOptions& options)
{
    RangeInput input(fd, data.Offset, data.Stored, InputBlock);
    RangeDecodeResult read;
    while (!input.Done()) {
        if (CancelRequested(options)) {
            return "the decoding was cancelled";
        }
        const std::int64_t got = input.Next(read);
        if (got < 0) {
            return read.Message;
        }
        // No bytes while the range is not done means that the file ends before the data does, for
        // instance because it shrank after the check in Open.
        if (got == 0) {
            return "the DUCC state's data is cut short";
        }
        // A refused Put means that the stream takes no more, so reading on would be wasted.
        if (!stream.Put(input.Data(), static_cast<std::size_t>(got))) {
            return "the decoding was stopped";
        }
    }
    return std::nullopt;
}

} // namespace

std::unique_ptr<StreamedContent> DuccStream::Open(int fd, std::uint64_t size, const DecodeOptions& options)
{
    unsigned char header[HeaderEnd];
    if (size < HeaderEnd || ReadFullAt(fd, 0, header, sizeof header) != static_cast<std::int64_t>(sizeof header)) {
        return nullptr;
    }
    const std::uint32_t compression = LoadLittle32(header + FieldsOffset);
    const std::uint64_t packed = LoadLittle32(header + FieldsOffset + 4);
    const std::uint64_t unpacked = LoadLittle32(header + FieldsOffset + 8);
    const std::uint64_t offset = LoadLittle32(header + FieldsOffset + 12);
    // Uncompressed data is as long as its decoded size says.
    const Data data{compression, offset, compression == 0 ? unpacked : packed};
    // The compression is bounded here before it indexes Methods and Packings, and offset > size is
    // tested before the subtraction that would wrap. An empty state is refused here, though
    // DuccReader accepts a decoded size of 0.
    if (compression > 2 || offset < HeaderEnd || offset > size || data.Stored > size - offset || unpacked == 0 ||
        unpacked > options.Limit) {
        return nullptr;
    }
    static constexpr const char* Methods[] = {"uncompressed", "zlib", "zstd"};
    static constexpr Compression Packings[] = {Compression::None, Compression::Zlib, Compression::Zstd};
    auto stream = std::make_unique<StreamedContent>(
        unpacked, DecodedLayer{.Kind = ContainerKind::Ducc,
                               .Description = std::string("DuckStation state data (") + Methods[compression] + ")",
                               .Packing = Packings[compression],
                               .Version = static_cast<int>(LoadLittle32(header + 4))});
    // The options arrive by reference, so the callable gets its own copy; its Cancel still leads
    // to the same flag, and a later cancellation is seen.
    const DecodeOptions copy = options;
    // Only the descriptor's number is captured, so the file must stay open until the work has
    // ended.
    if (!stream->Start([fd, data, copy](StreamedContent& into) {
            switch (data.Compression) {
            case 0: return Copy(into, fd, data, copy);
            case 1:
                return RangeStreamDecoders::Inflate(into, fd, data.Offset, data.Stored, 15,
                                                    "the DUCC state's zlib data", copy);
            // Only 2, zstd, can arrive here, as Open has refused larger values.
            default:
                return RangeStreamDecoders::Unzstd(into, fd, data.Offset, data.Stored, "the DUCC state's zstd data",
                                                   copy);
            }
        })) {
        return nullptr;
    }
    return stream;
}

} // namespace marvek
