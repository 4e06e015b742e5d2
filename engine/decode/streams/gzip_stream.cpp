#include "decode/streams/gzip_stream.h"

#include "io/posix_io.h"
#include "io/range_input.h"

#include <zlib.h>

#include <array>
#include <limits>

namespace marvek {

namespace {

constexpr std::size_t InputBlock = std::size_t{256} << 10;

// The smallest gzip member: a 10-byte header, an empty deflate block and
// the 8-byte trailer.
constexpr std::uint64_t SmallestMember = 20;

std::optional<std::string> InflateInto(StreamedContent& stream, int fd, std::uint64_t size, const DecodeOptions& options)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) {
        return "zlib cannot start (out of memory)";
    }
    const std::unique_ptr<z_stream, decltype(&inflateEnd)> owner(&z, &inflateEnd);
    RangeInput input(fd, 0, size, InputBlock);
    RangeDecodeResult read;
    for (;;) {
        if (options.Cancel != nullptr && options.Cancel->load(std::memory_order_relaxed)) {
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
            if (z.avail_in != 0 || !input.Done()) {
                return "more follows the gzip member";
            }
            return std::nullopt;
        }
        if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0 && !input.Done())) {
            return std::string("the gzip data is damaged: ") + (z.msg != nullptr ? z.msg : "zlib error");
        }
        if (z.avail_in == 0 && input.Done() && z.avail_out != 0) {
            return "the gzip data is cut short";
        }
    }
}

} // namespace

std::unique_ptr<StreamedContent> GzipStream::Open(int fd, std::uint64_t size, const DecodeOptions& options)
{
    if (size < SmallestMember) {
        return nullptr;
    }
    std::array<unsigned char, 4> trailer{};
    if (ReadFullAt(fd, static_cast<std::int64_t>(size - trailer.size()), trailer.data(), trailer.size()) !=
        static_cast<std::int64_t>(trailer.size())) {
        return nullptr;
    }
    const std::uint64_t content =
        trailer[0] | trailer[1] << 8 | trailer[2] << 16 | std::uint64_t{trailer[3]} << 24;
    if (content == 0 || content > options.Limit) {
        return nullptr;
    }
    auto stream = std::make_unique<StreamedContent>(
        content, DecodedLayer{.Kind = ContainerKind::Gzip, .Description = "gzip", .Packing = Compression::Gzip});
    const DecodeOptions copy = options;
    if (!stream->Start([fd, size, copy](StreamedContent& into) { return InflateInto(into, fd, size, copy); })) {
        return nullptr;
    }
    return stream;
}

} // namespace marvek
