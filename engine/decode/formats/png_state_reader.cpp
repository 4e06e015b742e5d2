/*
 * Takes an mGBA save state out of a PNG by walking the image's chunks, checking their CRCs and
 * inflating the zlib stream in the gbAs chunk. Bidding and decoding both start from the same walk,
 * which reads chunk headers only and sorts the file into not a PNG, plain image, damaged or
 * holding a state. Decoding walks the file afresh instead of relying on an earlier bid, and leaves
 * a plain image raw. Only when each walked chunk passes its CRC is a writer started and the stream
 * inflated into it.
 */
#include "decode/formats/png_state_reader.h"

#include "decode/byte_order.h"
#include "decode/content_writer.h"
#include "decode/range_outcome.h"
#include "decode/streams/zlib_inflater.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace marvek {

namespace {

// Has no terminating zero, so its length must always be passed along with it.
constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A walk past this many chunks gives up: no image needs more before its state.
constexpr int MostChunks = 65536;

// Must be called right after the failed read, while errno still belongs to it. A negative count is
// a read error, a smaller count than asked for is an early end of file.
std::string ReadProblem(std::int64_t got)
{
    return got < 0 ? "cannot read the file: " + SystemReason(errno) : std::string("the file ended while it was read");
}

// The CRC of the chunk's type and data against the one stored after them:
// empty when they match, else what is wrong.
std::string CheckCrc(int fd, const PngStateReader::Chunk& chunk)
{
    // At most 1 MiB at a time. The 4 added bytes are the chunk's type, so the buffer has room even
    // for a chunk without data, such as IEND.
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(chunk.Length + 4, 1 << 20)));
    uLong crc = crc32(0L, Z_NULL, 0);
    // The CRC covers the type but not the length before it: for a chunk at offset 8 the data
    // starts at 16 and the sum at 12.
    std::uint64_t at = chunk.DataOffset - 4;
    const std::uint64_t end = chunk.DataOffset + chunk.Length;
    while (at < end) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), end - at));
        const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(at), buffer.data(), want);
        if (got != static_cast<std::int64_t>(want)) {
            return ReadProblem(got);
        }
        crc = crc32(crc, buffer.data(), static_cast<uInt>(want));
        at += want;
    }
    unsigned char stored[4];
    const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(end), stored, 4);
    if (got != 4) {
        return ReadProblem(got);
    }
    if (LoadBig32(stored) != static_cast<std::uint32_t>(crc)) {
        return "the PNG's " + chunk.Type + " chunk is damaged (its CRC does not match)";
    }
    return {};
}

} // namespace

PngStateReader::Walk PngStateReader::WalkChunks(int fd, std::uint64_t size)
{
    Walk walk;
    unsigned char head[8];
    if (size < 8 || ReadFullAt(fd, 0, head, 8) != 8 || std::memcmp(head, Signature, 8) != 0) {
        return walk;
    }
    const auto cut = [&walk](std::string reason) {
        walk.Found = Walk::Kind::Damaged;
        walk.Reason = "the PNG is cut short: " + std::move(reason);
        return walk;
    };
    std::uint64_t offset = 8;
    for (int count = 0; count < MostChunks; ++count) {
        if (size == offset) {
            return cut("the file ends at offset " + std::to_string(size) + ", before its IEND chunk");
        }
        // A chunk takes at least 12 bytes: length, type and CRC, 4 each. The offset never passes
        // the size, so the subtraction cannot wrap.
        if (size - offset < 12) {
            return cut("the file ends inside the chunk at offset " + std::to_string(offset));
        }
        const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(offset), head, 8);
        if (got != 8) {
            walk.Found = Walk::Kind::Damaged;
            walk.Reason = ReadProblem(got);
            return walk;
        }
        const std::uint64_t length = LoadBig32(head);
        const Chunk chunk{offset + 8, length, std::string(reinterpret_cast<const char*>(head + 4), 4)};
        // Compared by subtraction, which keeps the next offset within the file. In a file of 100
        // bytes, a chunk at offset 33 may hold at most 55 bytes of data.
        if (length > size - offset - 12) {
            return cut("the file ends inside its " + chunk.Type + " chunk at offset " + std::to_string(offset));
        }
        // IEND is added too before the loop ends, so its CRC is checked as well.
        walk.Chunks.push_back(chunk);
        // The first gbAs chunk wins; later ones are only kept in the list.
        if (chunk.Type == "gbAs" && !walk.State) {
            walk.State = chunk;
        }
        if (chunk.Type == "IEND") {
            break;
        }
        offset += 12 + length;
    }
    walk.Found = walk.State ? Walk::Kind::State : Walk::Kind::Image;
    return walk;
}

// A damaged PNG is bid for as well, so that Decode can report the reason. A plain image is left to
// the formats after this one.
bool PngStateReader::Bids(const FileHead& head)
{
    return head.StartsWith(std::string_view(reinterpret_cast<const char*>(Signature), sizeof Signature)) &&
           WalkChunks(head.Fd, head.Size).Found != Walk::Kind::Image;
}

std::string PngStateReader::Describe(const FileHead&) { return "PNG with an mGBA state (gbAs chunk)"; }

DecodeOutcome PngStateReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    const Walk walk = WalkChunks(fd, size);
    switch (walk.Found) {
    case Walk::Kind::NotPng:
    case Walk::Kind::Image: return DecodeOutcome::Raw();
    case Walk::Kind::Damaged: return DecodeOutcome::Failed(walk.Reason);
    case Walk::Kind::State: break;
    }
    // Every chunk is copied into a patched copy as it is, and the emulator
    // refuses a PNG with any damaged one.
    for (const Chunk& chunk : walk.Chunks) {
        const std::string problem = CheckCrc(fd, chunk);
        if (!problem.empty()) {
            return DecodeOutcome::Failed(problem);
        }
    }
    // The walk reports State only when this is set.
    const Chunk& chunk = *walk.State;
    ContentWriter writer(options);
    if (!writer.Start()) {
        return writer.Failure();
    }
    // The walk gives only the compressed length, so no decoded size is known here; the writer
    // enforces the options' limit.
    const RangeDecodeResult result = ZlibInflater::Inflate(fd, chunk.DataOffset, chunk.Length,
                                                           std::numeric_limits<std::uint64_t>::max(), writer);
    const std::string damaged = "the PNG's gbAs chunk is damaged: ";
    const RangeOutcome::Texts texts{.Damaged = damaged,
                                    .CutShort = damaged + "its zlib stream is incomplete",
                                    .TooLong = damaged + "its zlib stream is incomplete"};
    if (auto failure = RangeOutcome::Failure(result, writer, texts)) {
        return std::move(*failure);
    }
    return writer.Finish({.Kind = ContainerKind::PngState,
                          .Description = "PNG gbAs chunk (zlib)",
                          .Packing = Compression::Zlib,
                          .Name = "gbAs"});
}

} // namespace marvek
