/*
 * Finds a named chunk by walking section headers and then, in the first section of the wanted
 * type, chunk headers. Only headers are read; the result is the position and size of the chunk's
 * data, which the caller reads itself. Each size is checked against the space left before it is
 * used to move on, so a damaged state ends the search with nothing.
 */
#include "layout/fcsx_sections.h"

#include "decode/byte_order.h"

#include <cstring>

namespace marvek {

namespace {

// More is no FCEUX state; the walk stops rather than read on.
constexpr int MostEntries = 4096;

} // namespace

std::optional<FcsxSections::Chunk> FcsxSections::Find(InputFile& content, std::uint64_t size, unsigned char type,
                                                      std::string_view name)
{
    char stored[4] = {};
    if (name.size() > sizeof stored) {
        return std::nullopt;
    }
    // A short name is compared with its zeros: "PC" matches the bytes P, C, 0, 0 and not a longer
    // name that begins with PC.
    std::memcpy(stored, name.data(), name.size());
    std::uint64_t offset = 0;
    for (int count = 0; count < MostEntries && size - offset >= 5; ++count) {
        unsigned char header[5];
        if (content.ReadAt(static_cast<std::int64_t>(offset), header, sizeof header) != 5) {
            return std::nullopt;
        }
        const std::uint64_t length = LoadLittle32(header + 1);
        const std::uint64_t start = offset + 5;
        // This also keeps offset from passing size, without which the unsigned `size - offset` in
        // the loop condition would wrap.
        if (length > size - start) {
            return std::nullopt;
        }
        if (header[0] == type) {
            // The section's chunks fill it exactly.
            std::uint64_t at = start;
            for (int chunks = 0; chunks < MostEntries && at < start + length; ++chunks) {
                unsigned char chunk[8];
                if (start + length - at < 8 ||
                    content.ReadAt(static_cast<std::int64_t>(at), chunk, sizeof chunk) != 8) {
                    return std::nullopt;
                }
                const std::uint64_t chunkSize = LoadLittle32(chunk + 4);
                // The test above left at least 8 bytes, so this subtraction cannot wrap. In a
                // section of 20 bytes starting at 5, a chunk of 4 bytes has its data at 13 and the
                // next header at 17, where only an empty chunk still fits.
                if (chunkSize > start + length - at - 8) {
                    return std::nullopt;
                }
                if (std::memcmp(chunk, stored, sizeof stored) == 0) {
                    return Chunk{at + 8, chunkSize};
                }
                at += 8 + chunkSize;
            }
            // The first section of the type decides; a later one of the same type is not searched.
            return std::nullopt;
        }
        offset = start + length;
    }
    return std::nullopt;
}

} // namespace marvek
