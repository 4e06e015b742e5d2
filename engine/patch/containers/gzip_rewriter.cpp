/*
 * Unpacks a gzip file's members into one buffer and writes new content back as a single member.
 * zlib is used for the bare deflate data alone, so the header is measured here and the CRC and
 * length trailer are checked and written here too. The record marks where the first header ends
 * and where the bytes after the last member begin; Wrap copies both stretches unchanged around the
 * new stream.
 */
#include "patch/containers/gzip_rewriter.h"

#include "patch/codecs/zlib_codec.h"

#include <zlib.h>

#include <cstring>

namespace marvek {

namespace {

struct GzipFrame {
    std::size_t HeaderEnd = 0; // the first member's header: bytes [0, HeaderEnd)
    std::size_t TailStart = 0; // what follows the last member
    int Level = 6;
};

constexpr unsigned char FlagHeaderCrc = 0x02;
constexpr unsigned char FlagExtra = 0x04;
constexpr unsigned char FlagName = 0x08;
constexpr unsigned char FlagComment = 0x10;

// `at` may equal the size, which gives false, but must not exceed it, or the subtraction would
// wrap.
bool MemberAt(const StateBytes& bytes, std::size_t at)
{
    return bytes.size() - at >= 3 && std::memcmp(bytes.data() + at, "\x1f\x8b\x08", 3) == 0;
}

// The end of the member header at `at`, or 0 when it is cut short.
std::size_t HeaderEnd(const StateBytes& bytes, std::size_t at)
{
    // Ten fixed bytes come first, then the optional fields in a set order. With just the name flag
    // and the name "a.st", the header ends at 10 + 4 + 1 = 15.
    std::size_t end = at + 10;
    if (bytes.size() < end) {
        return 0;
    }
    const unsigned char flags = bytes[at + 3];
    if ((flags & FlagExtra) != 0) {
        if (bytes.size() - end < 2) {
            return 0;
        }
        // The extra field's length may lead past the end of the file; the `end < bytes.size()`
        // test and the final return catch that.
        end += 2 + static_cast<std::size_t>(ReadLittle(bytes.data() + end, 2));
    }
    for (const unsigned char flag : {FlagName, FlagComment}) {
        if ((flags & flag) != 0) {
            const void* zero = end < bytes.size() ? std::memchr(bytes.data() + end, 0, bytes.size() - end) : nullptr;
            if (zero == nullptr) {
                return 0;
            }
            end = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - bytes.data()) + 1;
        }
    }
    if ((flags & FlagHeaderCrc) != 0) {
        end += 2;
    }
    return end <= bytes.size() ? end : 0;
}

} // namespace

LayerUnwrap GzipRewriter::Unwrap(const StateBytes& outer, const DecodeOptions& options)
{
    GzipFrame frame;
    // The extra flags name the level the member was written with.
    if (outer.size() > 8) {
        // Wrap keeps this header byte, so compressing at the level it stands for keeps the two in
        // agreement.
        frame.Level = outer[8] == 2 ? 9 : outer[8] == 4 ? 1 : 6;
    }
    StateBytes inner;
    std::size_t at = 0;
    do {
        const std::size_t dataStart = HeaderEnd(outer, at);
        if (dataStart == 0) {
            return LayerUnwrap::Failed("the gzip header is cut short");
        }
        if (at == 0) {
            frame.HeaderEnd = dataStart;
        }
        const std::size_t before = inner.size();
        std::size_t used = 0;
        std::string problem;
        // Each member may use what the earlier ones left of the limit. `before` cannot exceed the
        // limit, because Inflate fails on going over it.
        if (!ZlibCodec::Inflate(outer.data() + dataStart, outer.size() - dataStart, ZlibCodec::Wrapper::Raw,
                                options.Limit - before, inner, used, problem)) {
            return LayerUnwrap::Failed("the gzip data " + problem);
        }
        const std::size_t trailer = dataStart + used;
        if (outer.size() - trailer < 8) {
            return LayerUnwrap::Failed("the gzip data is cut short");
        }
        // The trailer describes its own member, so the sum starts at `before` and leaves out
        // earlier output.
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32_z(0, inner.data() + before, inner.size() - before));
        // The length field holds the size modulo 2^32, hence the cast before comparing.
        if (ReadLittle(outer.data() + trailer, 4) != crc ||
            ReadLittle(outer.data() + trailer + 4, 4) != static_cast<std::uint32_t>(inner.size() - before)) {
            return LayerUnwrap::Failed("the gzip data is damaged (its CRC or length does not match)");
        }
        at = trailer + 8;
    } while (MemberAt(outer, at));
    frame.TailStart = at;
    return LayerUnwrap::Unwrapped(std::move(inner), frame);
}

bool GzipRewriter::Wrap(const StateBytes& outer, const std::any& record, const StateBytes& inner, StateBytes& result,
                        std::string& error)
{
    const GzipFrame* frame = FrameOf<GzipFrame>(record, error);
    if (frame == nullptr) {
        return false;
    }
    result.clear();
    AppendRange(result, outer, 0, frame->HeaderEnd);
    ZlibCodec::Settings settings;
    settings.Level = frame->Level;
    // Deflate appends, so the header copied above stays in front. Its bytes are unchanged, and so
    // a header CRC among them still matches.
    if (!ZlibCodec::Deflate(inner.data(), inner.size(), ZlibCodec::Wrapper::Raw, settings, result, error)) {
        return false;
    }
    AppendLittle(result, crc32_z(0, inner.data(), inner.size()), 4);
    // Content of 4 GiB and 5 bytes is recorded as 5, the same reduction that Unwrap applies when
    // it checks.
    AppendLittle(result, inner.size() & 0xFFFFFFFFu, 4);
    AppendRange(result, outer, frame->TailStart, outer.size());
    return true;
}

} // namespace marvek
