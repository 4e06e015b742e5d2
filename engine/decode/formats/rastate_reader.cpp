/*
 * Extracts the MEM block of a RASTATE container by walking its blocks from offset 8 to the END
 * block. The walk only notes where the first MEM block lies; its data is copied once END has been
 * reached, so a container that is cut short fails even if its MEM block is intact.
 */
#include "decode/formats/rastate_reader.h"

#include "decode/byte_order.h"
#include "decode/content_writer.h"
#include "decode/range_copier.h"
#include "decode/range_outcome.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace marvek {

bool RastateReader::Bids(const FileHead& head)
{
    // The magic and its version byte.
    return head.StartsWith(std::string_view("RASTATE", 7)) && head.Bytes.size() >= 8;
}

std::string RastateReader::Describe(const FileHead&) { return "RetroArch RASTATE container"; }

DecodeOutcome RastateReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    // Made before the walk because it also answers whether the decoding was cancelled; Start waits
    // until a MEM block is known.
    ContentWriter writer(options);
    struct Block {
        std::uint64_t Offset;
        std::uint64_t Size;
    };
    std::optional<Block> memory;
    // The first block follows the 7 magic bytes and the version byte.
    std::uint64_t offset = 8;
    for (;;) {
        if (writer.CancelRequested()) {
            return writer.Failure();
        }
        const auto cutShort = [offset] {
            return DecodeOutcome::Failed("the RASTATE block at offset " + std::to_string(offset) + " is cut short");
        };
        // Also reached when the padding of the last block runs past the end of the file, since the
        // length check below leaves the padding out.
        if (offset >= size) {
            return DecodeOutcome::Failed("the RASTATE container ends without its END block");
        }
        unsigned char header[8];
        const std::int64_t got = ReadFullAt(fd, static_cast<std::int64_t>(offset), header, sizeof header);
        if (got < 0) {
            return DecodeOutcome::Failed("cannot read the file: " + SystemReason(errno));
        }
        if (got < 8) {
            return cutShort();
        }
        const std::uint64_t length = LoadLittle32(header + 4);
        // END is recognised before the length check, so its size field has no effect.
        if (std::memcmp(header, "END ", 4) == 0) {
            break;
        }
        if (length > size - offset - 8) {
            return cutShort();
        }
        // The first MEM block wins; later ones are stepped over like blocks of other kinds.
        if (!memory && std::memcmp(header, "MEM ", 4) == 0) {
            memory = Block{offset + 8, length};
        }
        // Rounds the data up to a multiple of 8: a length of 13 gives (13 + 7) / 8 * 8 = 16, so
        // the next block starts 24 bytes on. Even an empty block advances by 8, so the walk ends.
        offset += 8 + (length + 7) / 8 * 8;
    }
    if (!memory) {
        return DecodeOutcome::Failed("the RASTATE container holds no MEM block");
    }
    // Only the size of the MEM block counts against the limit, not that of the container.
    if (!writer.WithinLimit(memory->Size) || !writer.Start()) {
        return writer.Failure();
    }
    if (auto failure = RangeOutcome::Failure(RangeCopier::Copy(fd, memory->Offset, memory->Size, writer), writer, {})) {
        return std::move(*failure);
    }
    return writer.Finish({.Kind = ContainerKind::Rastate,
                          .Description = "RASTATE MEM block",
                          .Packing = Compression::None,
                          .Name = "MEM "});
}

} // namespace marvek
