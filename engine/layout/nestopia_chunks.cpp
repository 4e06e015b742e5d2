/*
 * Finds one memory inside a state built of nested chunks and returns where its bytes lie, without
 * reading them. Find checks the outer header, then narrows a Span once for each id of the path
 * through Child, which steps over siblings by their headers alone. Each stored length is checked
 * against the enclosing range before use.
 */
#include "layout/nestopia_chunks.h"

#include "decode/byte_order.h"

#include <cstring>

namespace marvek {

namespace {

constexpr unsigned char Magic[] = {'N', 'S', 'T', 0x1A};
constexpr std::uint64_t HeaderSize = 8;
// More chunks side by side is no Nestopia state; the walk stops rather than
// read on.
constexpr int MostChunks = 4096;

struct Span {
    std::uint64_t Begin = 0;
    std::uint64_t End = 0;
};

// The data of the chunk `id` among those that fill `within`.
std::optional<Span> Child(InputFile& content, Span within, std::string_view id)
{
    // Zero-filled so that a short id matches its padded form: "RAM" is compared as 'R', 'A', 'M',
    // 0.
    char stored[4] = {};
    if (id.size() > sizeof stored) {
        return std::nullopt;
    }
    std::memcpy(stored, id.data(), id.size());
    std::uint64_t at = within.Begin;
    // `at` never passes End, so the subtraction cannot wrap.
    for (int count = 0; count < MostChunks && within.End - at >= HeaderSize; ++count) {
        unsigned char header[HeaderSize];
        if (content.ReadAt(static_cast<std::int64_t>(at), header, sizeof header) !=
            static_cast<std::int64_t>(sizeof header)) {
            return std::nullopt;
        }
        const std::uint64_t length = LoadLittle32(header + 4);
        const std::uint64_t data = at + HeaderSize;
        // An overrunning chunk ends the search even if its id is not the one wanted. With End 100
        // and `at` 40, data starts at 48 and the length may be at most 52.
        if (length > within.End - data) {
            return std::nullopt;
        }
        if (std::memcmp(header, stored, sizeof stored) == 0) {
            return Span{data, data + length};
        }
        // Moves on by at least the header's 8 bytes, so empty chunks cannot stall the walk.
        at = data + length;
    }
    return std::nullopt;
}

} // namespace

bool NestopiaChunks::Recognises(const unsigned char* head, std::size_t length, std::uint64_t size)
{
    return length >= HeaderSize && size >= HeaderSize && std::memcmp(head, Magic, sizeof Magic) == 0;
}

std::optional<NestopiaChunks::Memory> NestopiaChunks::Find(InputFile& content, std::uint64_t contentSize,
                                                           std::initializer_list<std::string_view> path,
                                                           std::uint64_t size)
{
    unsigned char header[HeaderSize];
    if (contentSize < HeaderSize ||
        content.ReadAt(0, header, sizeof header) != static_cast<std::int64_t>(sizeof header) ||
        !Recognises(header, sizeof header, contentSize)) {
        return std::nullopt;
    }
    const std::uint64_t length = LoadLittle32(header + 4);
    // The size test above keeps this subtraction from wrapping.
    if (length > contentSize - HeaderSize) {
        return std::nullopt;
    }
    std::optional<Span> chunk = Span{HeaderSize, HeaderSize + length};
    for (std::string_view id : path) {
        chunk = Child(content, *chunk, id);
        if (!chunk) {
            return std::nullopt;
        }
    }
    unsigned char flag = 1;
    // The size is tested first, so the flag byte lies inside the chunk: a memory of 2,048 bytes
    // needs a chunk of 2,049.
    if (chunk->End - chunk->Begin != size + 1 || content.ReadAt(static_cast<std::int64_t>(chunk->Begin), &flag, 1) != 1 ||
        flag != 0) {
        return std::nullopt;
    }
    return Memory{chunk->Begin + 1, size};
}

} // namespace marvek
