#include "decode/formats/rastate_reader.h"

#include "decode/byte_order.h"
#include "decode/content_writer.h"
#include "decode/range_copier.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace marvek {

DecodeOutcome RastateReader::Decode(int fd, std::uint64_t size, const DecodeOptions& options)
{
    ContentWriter writer(options);
    struct Block {
        std::uint64_t Offset;
        std::uint64_t Size;
    };
    std::optional<Block> memory;
    std::uint64_t offset = 8;
    for (;;) {
        if (writer.CancelRequested()) {
            return writer.Failure();
        }
        const auto cutShort = [offset] {
            return DecodeOutcome::Failed("the RASTATE block at offset " + std::to_string(offset) + " is cut short");
        };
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
        if (std::memcmp(header, "END ", 4) == 0) {
            break;
        }
        if (length > size - offset - 8) {
            return cutShort();
        }
        if (!memory && std::memcmp(header, "MEM ", 4) == 0) {
            memory = Block{offset + 8, length};
        }
        offset += 8 + (length + 7) / 8 * 8;
    }
    if (!memory) {
        return DecodeOutcome::Failed("the RASTATE container holds no MEM block");
    }
    if (!writer.WithinLimit(memory->Size) || !writer.Start()) {
        return writer.Failure();
    }
    bool stopped = false;
    const std::string problem = RangeCopier::Copy(fd, memory->Offset, memory->Size, writer, stopped);
    if (stopped) {
        return writer.Failure();
    }
    if (!problem.empty()) {
        return DecodeOutcome::Failed(problem);
    }
    return writer.Finish("RASTATE MEM block");
}

} // namespace marvek
