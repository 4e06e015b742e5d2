// Feeds arbitrary bytes, as the MEM block of a RetroArch state, to the
// layout table and to the readers of bsnes-mercury, Nestopia and DeSmuME
// states, and checks what must always hold: no crash, no endless walk, and
// every region or memory found lies inside the state, the regions in the
// order of their offsets and apart. The first two bytes, times 64, are zeros
// added after the rest (a sparse file), so that the sizes of a SNES state
// (hundreds of KiB) and a DS state's main RAM (4 MiB) are reached with a short input.

#include "io/content_file.h"
#include "io/input_file.h"
#include "io/posix_io.h"
#include "layout/bsnes_state.h"
#include "layout/desmume_chunks.h"
#include "layout/layout_table.h"
#include "layout/nestopia_chunks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "violated: %s\n", what);
        std::abort();
    }
}

void RequireInside(std::uint64_t offset, std::uint64_t length, std::uint64_t size, const char* what)
{
    Require(offset <= size && length <= size - offset, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::uint64_t padding = (static_cast<std::uint64_t>(data[0]) | static_cast<std::uint64_t>(data[1]) << 8) * 64;
    marvek::UniqueFd fd = marvek::CreateAnonymousFile("layout-fuzz");
    Require(fd.Valid(), "an unnamed content file");
    Require(marvek::WriteAll(fd.Get(), data + 2, size - 2), "the content is written");
    const std::uint64_t length = size - 2 + padding;
    Require(::ftruncate(fd.Get(), static_cast<off_t>(length)) == 0, "the content is padded");
    marvek::InputFile content;
    content.Adopt(marvek::ContentFile(std::move(fd), marvek::MemoryShare(), true));

    const std::optional<marvek::MemoryLayout> layout =
        marvek::LayoutTable::Find(content, length, marvek::StateContainer::RastateMem);
    if (!layout) {
        const std::string broken = marvek::LayoutTable::BrokenReason(content, length, marvek::StateContainer::RastateMem);
        Require(broken.empty() || broken.rfind("this state begins as a ", 0) == 0, "a reason that names the format");
    } else {
        std::uint64_t end = 0;
        for (const marvek::MemoryRegion& region : layout->Regions()) {
            RequireInside(region.Offset, region.Size, length, "a region inside the state");
            Require(region.Size > 0 && !region.Name.empty(), "a region with bytes and a name");
            Require(region.Offset >= end, "regions in order and apart");
            end = region.End();
            Require(!layout->WhereLine(region.Offset).empty() && !layout->WhereLine(end - 1).empty(),
                    "a line for a region's first and last bytes");
        }
    }

    if (const auto ram = marvek::BsnesState::CartridgeRam(content, length)) {
        RequireInside(marvek::BsnesState::WramWithoutCartridgeRam + *ram, marvek::BsnesState::WramSize, length,
                      "WRAM inside a bsnes-mercury state");
    }
    for (const auto path : {std::initializer_list<std::string_view>{"CPU", "RAM"},
                            std::initializer_list<std::string_view>{"IMG", "MPR", "WRM"}}) {
        if (const auto memory = marvek::NestopiaChunks::Find(content, length, path, 0x800)) {
            RequireInside(memory->Offset, memory->Size, length, "a Nestopia memory inside the state");
        }
    }
    for (const char* tag : {"WRAM", "ITCM", "M7ER"}) {
        for (const std::uint32_t chunk : {marvek::DesmumeChunks::MemoryChunk, marvek::DesmumeChunks::Arm7Chunk}) {
            if (const auto entry = marvek::DesmumeChunks::Find(content, length, chunk, tag)) {
                RequireInside(entry->Offset, entry->Size, length, "a DeSmuME entry inside the state");
            }
        }
    }
    return 0;
}
