#include "decode/streams/gzip_reader.h"

#include "decode/content_writer.h"
#include "decode/range_outcome.h"
#include "decode/streams/zlib_inflater.h"
#include "io/posix_io.h"

#include <libdeflate.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace marvek {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view Magic = "\x1f\x8b\x08"sv;

DecodedLayer Layer() { return {.Kind = ContainerKind::Gzip, .Description = "gzip", .Packing = Compression::Gzip}; }

bool MemberFollows(int fd, std::uint64_t offset, std::uint64_t size)
{
    unsigned char magic[3];
    return size - offset >= sizeof magic &&
           ReadFullAt(fd, static_cast<std::int64_t>(offset), magic, sizeof magic) == sizeof magic &&
           std::memcmp(magic, Magic.data(), Magic.size()) == 0;
}

// Files up to this size are read whole and inflated in one call.
constexpr std::uint64_t WholeInputLimit = std::uint64_t{512} << 20;

// The one-call path: a single member whose trailer's length (the content's
// size modulo 2^32) is the size of the content, inflated by libdeflate
// straight into the content file. Anything else, damage included, is left to
// the streaming path, which names what is wrong.
bool InflateWhole(int fd, std::uint64_t size, ContentWriter& writer)
{
    if (size < 18 || size > WholeInputLimit) {
        return false;
    }
    std::vector<unsigned char> input(static_cast<std::size_t>(size));
    if (ReadFullAt(fd, 0, input.data(), input.size()) != static_cast<std::int64_t>(size)) {
        return false;
    }
    const unsigned char* trailer = input.data() + input.size() - 4;
    const std::uint64_t length = trailer[0] | trailer[1] << 8 | trailer[2] << 16 | std::uint64_t{trailer[3]} << 24;
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!inflater) {
        return false;
    }
    return writer.DecodeInPlace(length, [&](unsigned char* out, std::size_t room) {
        std::size_t used = 0;
        std::size_t produced = 0;
        return libdeflate_gzip_decompress_ex(inflater.get(), input.data(), input.size(), out, room, &used, &produced) ==
                   LIBDEFLATE_SUCCESS &&
               produced == room && used == input.size();
    });
}

} // namespace

bool GzipReader::Bids(const FileHead& head) { return head.StartsWith(Magic); }

std::string GzipReader::Describe(const FileHead&) { return "gzip"; }

DecodeOutcome GzipReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    ContentWriter writer(options);
    if (!writer.Start()) {
        return writer.Failure();
    }
    if (InflateWhole(fd, size, writer)) {
        return writer.Finish(Layer());
    }
    const RangeOutcome::Texts texts{.Damaged = "the gzip data is damaged: ",
                                    .CutShort = "the gzip data is cut short",
                                    .TooLong = "the gzip data is cut short"};
    std::uint64_t offset = 0;
    // Members follow one another; anything else after the last is stray.
    // (gzip itself warns of "trailing garbage" and goes on: a state with
    // bytes appended is refused here, as in every stream format.)
    do {
        const RangeDecodeResult result = ZlibInflater::Inflate(fd, offset, size - offset,
                                                               std::numeric_limits<std::uint64_t>::max(), writer,
                                                               ZlibInflater::Wrapper::Gzip);
        if (auto failure = RangeOutcome::Failure(result, writer, texts)) {
            return std::move(*failure);
        }
        offset += result.Consumed;
    } while (MemberFollows(fd, offset, size));
    if (offset < size) {
        return DecodeOutcome::Failed(RangeOutcome::StrayBytes("gzip", offset, size - offset));
    }
    return writer.Finish(Layer());
}

} // namespace marvek
