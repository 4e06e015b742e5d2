/*
 * Walks a state's nested sections and entries through positioned reads and records where each
 * entry's data lies, without loading that data. Read checks the header and steps from section to
 * section, handing each data range to ReadEntries, which appends to the shared Walk. The first
 * problem stops the walk and sets Error, but entries found before it stay in the list, so a caller
 * must test Error before trusting them. Find then searches the finished list.
 */
#include "layout/mednafen_sections.h"

#include "decode/byte_order.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace marvek {

namespace {

constexpr char Magic[] = "MDFNSVST";
constexpr std::size_t MagicSize = 8;
constexpr std::uint64_t HeaderSize = 32;
constexpr std::size_t TotalAt = 20;
constexpr std::size_t SectionNameSize = 32;
constexpr std::uint64_t SectionHeaderSize = SectionNameSize + 4;
// An entry's head: its name length, at most 255 bytes of name, its size.
constexpr std::size_t EntryHeadMost = 1 + 255 + 4;

// A short read counts as failure, so callers never parse bytes that were not filled.
bool ReadExactly(InputFile& content, std::uint64_t offset, unsigned char* data, std::size_t size)
{
    return content.ReadAt(static_cast<std::int64_t>(offset), data, size) == static_cast<std::int64_t>(size);
}

std::string Hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// The entries of the section whose data is [start, end), appended to
// `walk`; false with the reason set when they do not fill it exactly.
bool ReadEntries(InputFile& content, const std::string& section, std::uint64_t start, std::uint64_t end, MednafenSections::Walk& walk)
{
    unsigned char head[EntryHeadMost];
    for (std::uint64_t at = start; at < end;) {
        // The read takes the longest possible head, clamped to the section's end, so it may also
        // pick up some of the entry's data, which is ignored.
        const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, sizeof head));
        if (!ReadExactly(content, at, head, got)) {
            walk.Error = "its bytes at " + Hex(at) + " could not be read";
            return false;
        }
        const std::size_t nameSize = head[0];
        // The loop condition makes got at least 1, so head[0] is set. This can only fail on a
        // clamped read: a 3-byte name needs 8 bytes, so 6 left in the section is too few.
        if (got < 1 + nameSize + 4) {
            walk.Error = "an entry of section " + section + " at " + Hex(at) + " runs past the end of its section";
            return false;
        }
        const std::uint64_t dataAt = at + 1 + nameSize + 4;
        const std::uint64_t dataSize = LoadLittle32(head + 1 + nameSize);
        std::string name(reinterpret_cast<const char*>(head + 1), nameSize);
        // The check above keeps dataAt at or below end, so this subtraction cannot wrap, as adding
        // an oversized length to an offset might.
        if (dataSize > end - dataAt) {
            walk.Error = "entry " + section + "/" + name + " at " + Hex(at) + " says " + std::to_string(dataSize) +
                         " bytes, more than its section holds";
            return false;
        }
        walk.Entries.push_back({section, std::move(name), dataAt, dataSize});
        // Even an empty name with no data advances 5 bytes, so the loop ends.
        at = dataAt + dataSize;
    }
    return true;
}

} // namespace

bool MednafenSections::HasMagic(const unsigned char* head, std::size_t length)
{
    return length >= MagicSize && std::memcmp(head, Magic, MagicSize) == 0;
}

MednafenSections::Walk MednafenSections::Read(InputFile& content, std::uint64_t size)
{
    Walk walk;
    unsigned char header[HeaderSize];
    if (size < HeaderSize || !ReadExactly(content, 0, header, sizeof header) || !HasMagic(header, sizeof header)) {
        walk.Error = "it is no Mednafen state";
        return walk;
    }
    const std::uint64_t total = LoadLittle32(header + TotalAt);
    if (total != size) {
        walk.Error = "its header says " + std::to_string(total) + " bytes, but it holds " + std::to_string(size);
        return walk;
    }
    for (std::uint64_t at = HeaderSize; at < size;) {
        unsigned char section[SectionHeaderSize];
        if (size - at < SectionHeaderSize || !ReadExactly(content, at, section, sizeof section)) {
            walk.Error = "the section header at " + Hex(at) + " runs past the end of the state";
            return walk;
        }
        const void* zero = std::memchr(section, 0, SectionNameSize);
        if (zero == nullptr) {
            walk.Error = "the section name at " + Hex(at) + " has no terminating zero";
            return walk;
        }
        const std::string name(reinterpret_cast<const char*>(section), static_cast<const unsigned char*>(zero) - section);
        // With a section at 32 and a length of 100, data starts at 68 and the next section at 168.
        const std::uint64_t start = at + SectionHeaderSize;
        const std::uint64_t length = LoadLittle32(section + SectionNameSize);
        if (length > size - start) {
            walk.Error = "section " + name + " at " + Hex(at) + " says " + std::to_string(length) +
                         " bytes, more than the state holds";
            return walk;
        }
        if (!ReadEntries(content, name, start, start + length, walk)) {
            return walk;
        }
        at = start + length;
    }
    return walk;
}

// The pointer refers into the walk's own vector, so it lasts only while that stays alive and
// unchanged. Of duplicate entries the first wins.
const MednafenSections::Entry* MednafenSections::Find(const Walk& walk, const std::string& section,
                                                      const std::string& name)
{
    for (const Entry& entry : walk.Entries) {
        if (entry.Section == section && entry.Name == name) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace marvek
