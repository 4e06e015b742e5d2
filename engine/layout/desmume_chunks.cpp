/*
 * Finds one tagged entry in a state by two nested walks: Find checks the header and bounds the
 * chunk area, FindChunk steps through it to the wanted id, and FindEntry steps through that chunk
 * to the tag. Both walks read only the small headers and skip the data, and each length is checked
 * against the span around it before it is used.
 */
#include "layout/desmume_chunks.h"

#include "decode/byte_order.h"

#include <algorithm>
#include <cstring>

namespace marvek {

namespace {

// Fourteen characters, the zero written out and the literal's own closing zero make the 16 bytes
// compared.
constexpr char Magic[] = "DeSmuME SState\0";
constexpr std::size_t MagicLength = 16;
constexpr std::uint64_t HeaderSize = 32;
constexpr std::uint32_t HeaderLength = 12;
constexpr std::uint32_t Stored = 0xFFFFFFFF;
constexpr std::uint32_t LastChunk = 0xFFFFFFFF;
// More is no DeSmuME state; the walks stop rather than read on.
constexpr int MostChunks = 1024;
constexpr int MostEntries = 4096;

struct Span {
    std::uint64_t Begin = 0;
    std::uint64_t End = 0;
};

// The data of chunk `id`, the chunks read from `data`.
std::optional<Span> FindChunk(InputFile& content, Span data, std::uint32_t id)
{
    std::uint64_t at = data.Begin;
    // The position never passes End, so this unsigned difference cannot wrap.
    for (int count = 0; count < MostChunks && data.End - at >= 8; ++count) {
        unsigned char header[8];
        if (content.ReadAt(static_cast<std::int64_t>(at), header, sizeof header) != 8) {
            return std::nullopt;
        }
        const std::uint32_t chunk = LoadLittle32(header);
        const std::uint64_t length = LoadLittle32(header + 4);
        if (chunk == LastChunk || length > data.End - at - 8) {
            return std::nullopt;
        }
        if (chunk == id) {
            return Span{at + 8, at + 8 + length};
        }
        // A chunk header at 32 with length 100 has its data from 40 up to 140, and the next header
        // is read at 140.
        at += 8 + length;
    }
    return std::nullopt;
}

std::optional<DesmumeChunks::Entry> FindEntry(InputFile& content, Span chunk, std::string_view tag)
{
    std::uint64_t at = chunk.Begin;
    for (int count = 0; count < MostEntries && chunk.End - at >= 12; ++count) {
        unsigned char header[12];
        if (content.ReadAt(static_cast<std::int64_t>(at), header, sizeof header) != 12) {
            return std::nullopt;
        }
        // Widened before multiplying: 0x10000 elements of 0x10000 bytes would come to 0 in 32 bits
        // and pass the check below.
        const std::uint64_t length = static_cast<std::uint64_t>(LoadLittle32(header + 4)) * LoadLittle32(header + 8);
        if (length > chunk.End - at - 12) {
            return std::nullopt;
        }
        // The size is tested first because memcmp reads four bytes of the tag.
        if (tag.size() == 4 && std::memcmp(header, tag.data(), 4) == 0) {
            return DesmumeChunks::Entry{at + 12, length};
        }
        at += 12 + length;
    }
    return std::nullopt;
}

} // namespace

bool DesmumeChunks::Recognises(const unsigned char* head, std::size_t length, std::uint64_t size)
{
    return length >= MagicLength && size >= HeaderSize && std::memcmp(head, Magic, MagicLength) == 0;
}

std::optional<DesmumeChunks::Entry> DesmumeChunks::Find(InputFile& content, std::uint64_t size, std::uint32_t id,
                                                        std::string_view tag)
{
    unsigned char header[HeaderSize];
    if (size < HeaderSize || content.ReadAt(0, header, sizeof header) != static_cast<std::int64_t>(sizeof header) ||
        !Recognises(header, sizeof header, size) || LoadLittle32(header + 16) != HeaderLength ||
        LoadLittle32(header + 28) != Stored) {
        return std::nullopt;
    }
    // The chunks lie within the data size, counted from the header's end,
    // and within the content (RetroArch pads its MEM block with zeros).
    const std::uint64_t data = LoadLittle32(header + 24);
    // With a data size of 500 the chunks end at 532, or at the content's end if that comes first.
    const Span chunks{HeaderSize, std::min(size, HeaderSize + data)};
    const std::optional<Span> chunk = FindChunk(content, chunks, id);
    if (!chunk) {
        return std::nullopt;
    }
    return FindEntry(content, *chunk, tag);
}

} // namespace marvek
