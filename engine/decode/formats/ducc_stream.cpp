#include "decode/formats/ducc_stream.h"

#include "decode/byte_order.h"
#include "io/posix_io.h"
#include "io/range_input.h"

#include <zlib.h>
#include <zstd.h>

#include <limits>
#include <optional>
#include <string>

namespace marvek {

namespace {

constexpr std::uint64_t FieldsOffset = 200;
constexpr std::uint64_t HeaderEnd = 216;
constexpr std::size_t InputBlock = std::size_t{256} << 10;

struct Data {
    std::uint32_t Compression;  // 0 none, 1 zlib, 2 zstd
    std::uint64_t Offset;
    std::uint64_t Stored;       // its bytes in the file
};

bool CancelRequested(const DecodeOptions& options)
{
    return options.Cancel != nullptr && options.Cancel->load(std::memory_order_relaxed);
}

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
        if (got == 0) {
            return "the DUCC state's data is cut short";
        }
        if (!stream.Put(input.Data(), static_cast<std::size_t>(got))) {
            return "the decoding was stopped";
        }
    }
    return std::nullopt;
}

std::optional<std::string> Inflate(StreamedContent& stream, int fd, const Data& data, const DecodeOptions& options)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return "zlib cannot start (out of memory)";
    }
    const std::unique_ptr<z_stream, decltype(&inflateEnd)> owner(&z, &inflateEnd);
    RangeInput input(fd, data.Offset, data.Stored, InputBlock);
    RangeDecodeResult read;
    for (;;) {
        if (CancelRequested(options)) {
            return "the decoding was cancelled";
        }
        if (z.avail_in == 0 && !input.Done()) {
            const std::int64_t got = input.Next(read);
            if (got < 0) {
                return read.Message;
            }
            z.next_in = const_cast<unsigned char*>(input.Data());
            z.avail_in = static_cast<uInt>(got);
        }
        std::size_t room = 0;
        unsigned char* at = stream.Room(room);
        if (at == nullptr) {
            return "the decoding was stopped";
        }
        room = std::min<std::size_t>(room, std::numeric_limits<uInt>::max());
        z.next_out = at;
        z.avail_out = static_cast<uInt>(room);
        const int status = inflate(&z, Z_NO_FLUSH);
        stream.Commit(room - z.avail_out);
        if (status == Z_STREAM_END) {
            return z.avail_in == 0 && input.Done() ? std::nullopt
                                                   : std::optional<std::string>("bytes follow the DUCC state's zlib data");
        }
        if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0 && !input.Done())) {
            return "the DUCC state's zlib data is damaged";
        }
        if (z.avail_in == 0 && input.Done() && z.avail_out != 0) {
            return "the DUCC state's zlib data is cut short";
        }
    }
}

std::optional<std::string> Unzstd(StreamedContent& stream, int fd, const Data& data, const DecodeOptions& options)
{
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (!context) {
        return "zstd cannot start (out of memory)";
    }
    RangeInput input(fd, data.Offset, data.Stored, InputBlock);
    RangeDecodeResult read;
    ZSTD_inBuffer in{input.Data(), 0, 0};
    std::size_t pending = 1;  // 0 once a frame is complete and flushed
    for (;;) {
        if (CancelRequested(options)) {
            return "the decoding was cancelled";
        }
        if (in.pos == in.size && !input.Done()) {
            const std::int64_t got = input.Next(read);
            if (got < 0) {
                return read.Message;
            }
            in = ZSTD_inBuffer{input.Data(), static_cast<std::size_t>(got), 0};
        }
        if (in.pos == in.size && input.Done() && pending == 0) {
            return std::nullopt;
        }
        std::size_t room = 0;
        unsigned char* at = stream.Room(room);
        if (at == nullptr) {
            return "the decoding was stopped";
        }
        ZSTD_outBuffer out{at, room, 0};
        pending = ZSTD_decompressStream(context.get(), &out, &in);
        if (ZSTD_isError(pending)) {
            return std::string("the DUCC state's zstd data is damaged: ") + ZSTD_getErrorName(pending);
        }
        stream.Commit(out.pos);
        if (in.pos == in.size && input.Done() && pending != 0 && out.pos < out.size) {
            return "the DUCC state's zstd data is cut short";
        }
    }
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
    const DecodeOptions copy = options;
    if (!stream->Start([fd, data, copy](StreamedContent& into) {
            switch (data.Compression) {
            case 0: return Copy(into, fd, data, copy);
            case 1: return Inflate(into, fd, data, copy);
            default: return Unzstd(into, fd, data, copy);
            }
        })) {
        return nullptr;
    }
    return stream;
}

} // namespace marvek
