// Feeds arbitrary bytes, as the decoded content of a Mednafen state, to the
// reader of its sections and to the layout table, and checks what must
// always hold: no crash and no abort on any size; a walk either names why
// the content breaks the format or lists entries that lie in order inside
// it; a state the walk refuses gets no Mednafen layout; and every region a
// layout finds is the start of an entry of the walk, inside the content.

#include "io/input_file.h"
#include "io/posix_io.h"
#include "layout/layout_table.h"
#include "layout/mednafen_sections.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

void CheckLayout(marvek::InputFile& file, std::uint64_t size, marvek::StateContainer container,
                 const marvek::MednafenSections::Walk& walk)
{
    const std::optional<marvek::MemoryLayout> layout = marvek::LayoutTable::Find(file, size, container);
    if (!layout) {
        return;
    }
    Require(walk.Error.empty(), "a state the walk refuses gets no layout");
    Require(layout->Name().find("Mednafen") != std::string::npos || layout->Name().find("Beetle") != std::string::npos,
            "a Mednafen state gets a Mednafen layout");
    for (const marvek::MemoryRegion& region : layout->Regions()) {
        Require(region.Size > 0 && region.End() <= size, "a region lies inside the content");
        bool atEntry = false;
        for (const marvek::MednafenSections::Entry& entry : walk.Entries) {
            atEntry = atEntry || (entry.Offset == region.Offset && region.Size <= entry.Size);
        }
        Require(atEntry, "a region is the start of an entry");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    marvek::UniqueFd fd = marvek::CreateAnonymousFile("mednafen-state-fuzz");
    Require(fd.Valid(), "an unnamed state file");
    Require(marvek::WriteAll(fd.Get(), data, size), "the state is written");
    marvek::InputFile file;
    Require(file.Open("/proc/self/fd/" + std::to_string(fd.Get()), false), "the state file opens");

    const marvek::MednafenSections::Walk walk = marvek::MednafenSections::Read(file, size);
    if (!walk.Error.empty()) {
        Require(walk.Entries.empty() || size >= 32, "entries only past the header");
    } else {
        Require(size >= 32 && std::memcmp(data, "MDFNSVST", 8) == 0, "a whole state has the magic");
        std::uint64_t end = 32;
        for (const marvek::MednafenSections::Entry& entry : walk.Entries) {
            Require(entry.Offset >= end + 5 + entry.Name.size(), "entries follow one another");
            Require(entry.Size <= size && entry.Offset <= size - entry.Size, "an entry lies inside the content");
            Require(entry.Name.size() <= 255 && entry.Section.size() < 32, "names fit their fields");
            end = entry.Offset + entry.Size;
        }
    }
    // Other rows of the table know other heads; with this one only
    // Mednafen's rows can take the content.
    if (size >= 8 && std::memcmp(data, "MDFNSVST", 8) == 0) {
        CheckLayout(file, size, marvek::StateContainer::File, walk);
        CheckLayout(file, size, marvek::StateContainer::RastateMem, walk);
    }
    return 0;
}
