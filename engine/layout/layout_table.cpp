#include "layout/layout_table.h"

#include "decode/byte_order.h"
#include "layout/bsnes_state.h"
#include "layout/desmume_chunks.h"
#include "layout/fcsx_sections.h"
#include "layout/mednafen_table.h"
#include "layout/nestopia_chunks.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace marvek {

namespace {

using Space = MemoryRegion::Space;

// A region's byte order is its layout's, set when the layout is made.
MemoryRegion Region(std::string name, std::uint64_t offset, std::uint64_t size, std::uint32_t busBase,
                    std::optional<int> bank = std::nullopt, Space space = Space::Cpu)
{
    return {std::move(name), offset, size, busBase, MemoryRegion::ByteOrder::Little, bank, space, std::nullopt};
}

// A region of the console's work RAM.
MemoryRegion Ram(std::string name, std::uint64_t offset, std::uint64_t size, std::uint32_t busBase,
                 std::optional<int> bank = std::nullopt, Space space = Space::Cpu)
{
    MemoryRegion region = Region(std::move(name), offset, size, busBase, bank, space);
    region.WorkRam = true;
    return region;
}

// mGBA's GBA state: u32 LE 0x01000000 + version at 0 (versions 0 to 0x0B
// are known), the struct 0x61000 bytes, then extdata.
constexpr std::uint64_t GbaStateSize = 0x61000;

bool IsMgbaGbaState(const unsigned char* head, std::size_t length, std::uint64_t size)
{
    if (length < 4 || size < GbaStateSize) {
        return false;
    }
    const std::uint32_t magic = LoadLittle32(head);
    return magic >= 0x01000000 && magic <= 0x0100000B;
}

// mGBA's Game Boy state: u32 LE 0x00400000 + version at 0, the packed struct
// 0x11800 bytes, then extdata. Version 3 (libmgba 0.10) is the one
// confirmed.
constexpr std::uint64_t GbStateSize = 0x11800;

bool IsMgbaGbState(const unsigned char* head, std::size_t length, std::uint64_t size)
{
    return length >= 4 && size >= GbStateSize && LoadLittle32(head) == 0x00400003;
}

// The model byte at 0x08 (mGBA's GBModel): the Game Boy Color's bit, which
// the Game Boy Advance running a Game Boy cartridge has too.
constexpr std::size_t GbModelAt = 0x08;
constexpr unsigned char GbModelColour = 0x80;

// mGBA keeps room for the Game Boy Color's memory in every state: VRAM
// banks 0 and 1 from 0x400, WRAM banks 0 to 7 from 0x4400. The original
// Game Boy (and the Super Game Boy) has one VRAM and 8 KiB of WRAM, banks 0
// and 1 of that room; the rest of it belongs to no memory of that machine.
std::vector<MemoryRegion> GbRegions(const unsigned char* head, std::size_t length)
{
    std::vector<MemoryRegion> regions = {
        Region("OAM", 0x260, 0xA0, 0xFE00),
        Region("I/O", 0x300, 0x80, 0xFF00),
        Ram("HRAM", 0x380, 0x7F, 0xFF80),
        Region("IE", 0x3FF, 1, 0xFFFF),
    };
    if (length <= GbModelAt || (head[GbModelAt] & GbModelColour) == 0) {
        regions.push_back(Region("VRAM", 0x400, 0x2000, 0x8000));
        regions.push_back(Ram("WRAM", 0x4400, 0x2000, 0xC000));
        return regions;
    }
    regions.push_back(Region("VRAM", 0x400, 0x2000, 0x8000, 0));
    regions.push_back(Region("VRAM", 0x2400, 0x2000, 0x8000, 1));
    // Bank 0 is always at 0xC000; banks 1 to 7 share 0xD000.
    regions.push_back(Ram("WRAM", 0x4400, 0x1000, 0xC000));
    for (int bank = 1; bank < 8; ++bank) {
        regions.push_back(Ram("WRAM", 0x4400 + 0x1000 * static_cast<std::uint64_t>(bank), 0x1000, 0xD000, bank));
    }
    return regions;
}

// FCEUX: whatever the FCSX reader decoded.
bool IsFceuxState(const unsigned char*, std::size_t, std::uint64_t) { return true; }

// The chunks of an FCEUX state that hold the console's memory, one a row:
// the section, the chunk's name and size, and where the bytes lie.
struct FceuxChunk {
    unsigned char Section;
    const char* Chunk;
    std::uint64_t Size;
    const char* Region;
    std::uint32_t Base;
    Space Addressed;
    bool WorkRam;
};

// The first row is the state's: without the CPU's 2 KiB of RAM it is no
// state this table knows. The others are named where the state holds them.
// The nametables are the console's 2 KiB of video RAM, named from $2000 on
// as a vertically mirrored cartridge sees them; WRAM is the cartridge's
// 8 KiB of work or battery RAM at $6000 (section 16: the cartridge's own).
constexpr FceuxChunk FceuxChunks[] = {
    {1, "RAM", 0x800, "RAM", 0x0000, Space::Cpu, true},
    {3, "NTAR", 0x800, "nametables", 0x2000, Space::Ppu, false},
    {3, "PRAM", 0x20, "palette", 0x3F00, Space::Ppu, false},
    {3, "SPRA", 0x100, "OAM", 0x00, Space::Index, false},
    {16, "WRAM", 0x2000, "WRAM", 0x6000, Space::Cpu, true},
};

std::optional<std::vector<MemoryRegion>> FceuxRegions(InputFile& content, std::uint64_t size)
{
    std::vector<MemoryRegion> regions;
    for (const FceuxChunk& row : FceuxChunks) {
        const std::optional<FcsxSections::Chunk> chunk = FcsxSections::Find(content, size, row.Section, row.Chunk);
        if (chunk && chunk->Size == row.Size) {
            regions.push_back((row.WorkRam ? Ram : Region)(row.Region, chunk->Offset, row.Size, row.Base, std::nullopt, row.Addressed));
        } else if (&row == &FceuxChunks[0]) {
            return std::nullopt;
        }
    }
    return regions;
}

// RetroArch's libretro cores, in their MEM block. Each region a core
// exposes to RetroArch as its system RAM is marked with where it starts
// there (RetroArch's memory cheats count from it).
MemoryRegion CoreRamRegion(MemoryRegion region, std::uint64_t coreRam)
{
    region.CoreRam = coreRam;
    return region;
}

// bsnes-mercury: the cartridge's RAM right after the header, then WRAM,
// then, after more of the machine, VRAM, OAM and CGRAM. The cartridge's RAM
// is numbered by its bytes: where the SNES's bus reaches it
// depends on the cartridge's board, which the state does not name.
std::optional<std::vector<MemoryRegion>> BsnesRegions(InputFile& content, std::uint64_t size)
{
    const std::optional<std::uint64_t> ram = BsnesState::CartridgeRam(content, size);
    if (!ram) {
        return std::nullopt;
    }
    std::vector<MemoryRegion> regions;
    if (*ram > 0) {
        regions.push_back(Region("SRAM", BsnesState::HeaderSize, *ram, 0, std::nullopt, Space::Index));
    }
    regions.push_back(CoreRamRegion(
        Ram("WRAM", BsnesState::WramWithoutCartridgeRam + *ram, BsnesState::WramSize, 0x7E0000), 0));
    // The picture processor's memories, on no bus of the CPU: by their bytes.
    regions.push_back(Region("VRAM", BsnesState::VramWithoutCartridgeRam + *ram, BsnesState::VramSize, 0,
                             std::nullopt, Space::Index));
    regions.push_back(Region("OAM", BsnesState::OamWithoutCartridgeRam + *ram, BsnesState::OamSize, 0, std::nullopt,
                             Space::Index));
    regions.push_back(Region("CGRAM", BsnesState::CgramWithoutCartridgeRam + *ram, BsnesState::CgramSize, 0,
                             std::nullopt, Space::Index));
    return regions;
}

// The memories of a Nestopia state by their chunks' path, one a row, as
// FceuxChunks: the first is the state's, the others named where it holds
// them. NMT is the console's 2 KiB of nametables; WRM the cartridge's work
// or battery RAM, which its board keeps.
struct NestopiaMemory {
    std::initializer_list<std::string_view> Path;
    std::uint64_t Size;
    const char* Region;
    std::uint32_t Base;
    Space Addressed;
    bool WorkRam;
};

bool IsNestopiaState(const unsigned char* head, std::size_t length, std::uint64_t size)
{
    return NestopiaChunks::Recognises(head, length, size);
}

std::optional<std::vector<MemoryRegion>> NestopiaRegions(InputFile& content, std::uint64_t size)
{
    static const NestopiaMemory memories[] = {
        {{"CPU", "RAM"}, 0x800, "RAM", 0x0000, Space::Cpu, true},
        {{"PPU", "NMT"}, 0x800, "nametables", 0x2000, Space::Ppu, false},
        {{"PPU", "PAL"}, 0x20, "palette", 0x3F00, Space::Ppu, false},
        {{"PPU", "OAM"}, 0x100, "OAM", 0x00, Space::Index, false},
        {{"IMG", "MPR", "WRM"}, 0x2000, "WRAM", 0x6000, Space::Cpu, true},
    };
    std::vector<MemoryRegion> regions;
    for (const NestopiaMemory& row : memories) {
        const std::optional<NestopiaChunks::Memory> memory = NestopiaChunks::Find(content, size, row.Path, row.Size);
        if (memory) {
            MemoryRegion region = (row.WorkRam ? Ram : Region)(row.Region, memory->Offset, row.Size, row.Base, std::nullopt, row.Addressed);
            regions.push_back(&row == &memories[0] ? CoreRamRegion(region, 0) : region);
        } else if (&row == &memories[0]) {
            return std::nullopt;
        }
    }
    return regions;
}

// DeSmuME: main RAM is the entry WRAM of the memory chunk; the ARM7's own
// 64 KiB of work RAM, on its bus only, the entry M7ER of the ARM7's chunk.
constexpr std::uint64_t DsMainRamSize = 0x400000;
constexpr std::uint64_t DsArm7RamSize = 0x10000;

std::optional<std::vector<MemoryRegion>> DesmumeRegions(InputFile& content, std::uint64_t size)
{
    const std::optional<DesmumeChunks::Entry> ram = DesmumeChunks::Find(content, size, DesmumeChunks::MemoryChunk, "WRAM");
    if (!ram || ram->Size != DsMainRamSize) {
        return std::nullopt;
    }
    std::vector<MemoryRegion> regions = {Ram("main RAM", ram->Offset, DsMainRamSize, 0x02000000)};
    const std::optional<DesmumeChunks::Entry> arm7 = DesmumeChunks::Find(content, size, DesmumeChunks::Arm7Chunk, "M7ER");
    if (arm7 && arm7->Size == DsArm7RamSize) {
        regions.push_back(Ram("ARM7 WRAM", arm7->Offset, DsArm7RamSize, 0x03800000));
    }
    return regions;
}

// What an mGBA state holds besides the console's memories.
constexpr const char* MgbaStructure = "(its header, and the registers of the CPU and the other hardware)";
// mGBA's Game Boy state keeps room for the Game Boy Color's memory, which an
// original Game Boy's state leaves unused.
constexpr const char* MgbaGbStructure =
    "(its header, the registers of the CPU and the other hardware, and the room it keeps for the memory of the "
    "Game Boy Color)";

std::vector<LayoutFormat> OwnFormats()
{
    // Each row checked on states the emulator wrote (tests/data/emulator and
    // the hunt of tests/data/real-states): cartridges that store known values
    // at the first and last addresses of every region, their states saved by
    // the emulator, the values found at these offsets and read back on the
    // emulator's bus.
    // - mGBA GBA: libmgba 0.10.1 raw and PNG states and RetroArch 1.14's
    //   mGBA core (RZIP around RASTATE), and the hunt's health at its address
    //   in all three.
    // - mGBA Game Boy: the same three containers, of a Game Boy Color
    //   cartridge with values in WRAM and VRAM banks too, and libmgba's raw
    //   state of a cartridge for the original Game Boy.
    // - FCEUX: FCEUX 2.6.5 states, compressed and stored, of NES cartridges
    //   with values in RAM, and in work RAM, the nametables, the palette and
    //   OAM.
    return {
        {"mGBA GBA state",
         Console::GameBoyAdvance,
         {StateContainer::File, StateContainer::PngChunk, StateContainer::RastateMem},
         IsMgbaGbaState,
         GbaStateSize,
         {
             Region("I/O", 0x400, 0x400, 0x04000000),
             Region("palette", 0x800, 0x400, 0x05000000),
             Region("OAM", 0xC00, 0x400, 0x07000000),
             Region("VRAM", 0x1000, 0x18000, 0x06000000),
             Ram("IWRAM", 0x19000, 0x8000, 0x03000000),
             Ram("EWRAM", 0x21000, 0x40000, 0x02000000),
         },
         nullptr,
         nullptr,
         MgbaStructure,
         MemoryRegion::ByteOrder::Little,
         "",
         Emulator::Mgba},
        {"mGBA Game Boy state",
         Console::GameBoy,
         {StateContainer::File, StateContainer::PngChunk, StateContainer::RastateMem},
         IsMgbaGbState,
         GbStateSize,
         {},
         GbRegions,
         nullptr,
         MgbaGbStructure,
         MemoryRegion::ByteOrder::Little,
         "",
         Emulator::Mgba},
        {"FCEUX state", Console::Nes, {StateContainer::Fcsx}, IsFceuxState, 0, {}, nullptr, FceuxRegions,
         "(its section and chunk headers, and the chunks of the CPU's registers and the other hardware)",
         MemoryRegion::ByteOrder::Little, "", Emulator::Fceux},
        // RetroArch 1.14's cores, in RASTATE (RZIP around it or not).
        // - bsnes-mercury (balanced): LoROM cartridges without RAM and with
        //   2, 8 and 32 KiB of it, values at the first and last bytes of
        //   WRAM, the RAM, VRAM, OAM and CGRAM.
        // - Nestopia: NROM cartridges with values in RAM, and in work RAM,
        //   the nametables, the palette and OAM.
        // - DeSmuME: a cartridge with values at main RAM's first and last
        //   bytes, and its ARM7 code at the start of the ARM7's WRAM.
        {"bsnes-mercury state", Console::Snes, {StateContainer::RastateMem}, BsnesState::Recognises, 0, {}, nullptr,
         BsnesRegions,
         "(its header, and the registers of the CPU, the picture and sound processors and the other hardware)",
         MemoryRegion::ByteOrder::Little,
         "its header or its size fits no arrangement known: the cartridge's RAM of 0 or 2 to 32 KiB before WRAM "
         "(a cartridge with a coprocessor keeps more in its state)",
         Emulator::BsnesMercury},
        {"Nestopia state", Console::Nes, {StateContainer::RastateMem}, IsNestopiaState, 0, {}, nullptr,
         NestopiaRegions,
         "(its chunk headers, each memory's flag byte, and the chunks of the registers of the CPU and the other "
         "hardware)",
         MemoryRegion::ByteOrder::Little,
         "its chunks do not hold the CPU's 2 KiB of RAM stored as it is (a chunk runs past the one around it or "
         "the end, or the RAM is packed or of another size)",
         Emulator::Nestopia},
        {"DeSmuME state", Console::NintendoDs, {StateContainer::RastateMem}, DesmumeChunks::Recognises, 0, {}, nullptr,
         DesmumeRegions,
         "(its header, its chunk and entry headers, and the registers and other memories of both CPUs and the "
         "other hardware)",
         MemoryRegion::ByteOrder::Little,
         "it does not hold the 4 MiB of main RAM stored as it is (a compressed state, or a chunk or an entry that "
         "runs past the one around it or the end)",
         Emulator::DeSmuME},
    };
}

std::vector<LayoutFormat> MakeFormats()
{
    std::vector<LayoutFormat> formats = OwnFormats();
    // Mednafen's states, a row a system: layout/mednafen_table.cpp.
    for (LayoutFormat& format : MednafenTable::Formats()) {
        formats.push_back(std::move(format));
    }
    return formats;
}

} // namespace

const std::vector<LayoutFormat>& LayoutTable::Formats()
{
    static const std::vector<LayoutFormat> formats = MakeFormats();
    return formats;
}

std::optional<MemoryLayout> LayoutTable::Find(InputFile& content, std::uint64_t size, StateContainer container)
{
    unsigned char head[LayoutFormat::HeadSize] = {};
    const std::int64_t got = content.ReadAt(0, head, sizeof head);
    if (got < 0) {
        return std::nullopt;
    }
    return FindByHead(std::span<const unsigned char>(head, static_cast<std::size_t>(got)), size, container, &content);
}

std::optional<MemoryLayout> LayoutTable::FindByHead(std::span<const unsigned char> head, std::uint64_t size,
                                                    StateContainer container, InputFile* content)
{
    for (const LayoutFormat& format : Formats()) {
        if (std::find(format.Containers.begin(), format.Containers.end(), container) == format.Containers.end() ||
            !format.Recognises(head.data(), head.size(), size)) {
            continue;
        }
        if (format.RegionsOfHead != nullptr) {
            return MemoryLayout(format, format.RegionsOfHead(head.data(), head.size()), size);
        }
        if (format.FindRegions == nullptr) {
            return MemoryLayout(format, format.Regions, size);
        }
        if (content == nullptr) {
            continue;
        }
        std::optional<std::vector<MemoryRegion>> regions = format.FindRegions(*content, size);
        if (regions) {
            return MemoryLayout(format, std::move(*regions), size);
        }
    }
    return std::nullopt;
}

std::string LayoutTable::BrokenReason(InputFile& content, std::uint64_t size, StateContainer container)
{
    unsigned char head[LayoutFormat::HeadSize] = {};
    const std::int64_t got = content.ReadAt(0, head, sizeof head);
    if (got < 0) {
        return {};
    }
    for (const LayoutFormat& format : Formats()) {
        if (*format.Broken == '\0' ||
            std::find(format.Containers.begin(), format.Containers.end(), container) == format.Containers.end() ||
            !format.Recognises(head, static_cast<std::size_t>(got), size)) {
            continue;
        }
        return "this state begins as a " + format.Name + " but " + format.Broken +
               ", so its offsets have no console address";
    }
    return {};
}

bool LayoutTable::HeadNeedsContent(std::span<const unsigned char> head, std::uint64_t size, StateContainer container)
{
    return std::any_of(Formats().begin(), Formats().end(), [&](const LayoutFormat& format) {
        return format.FindRegions != nullptr &&
               std::find(format.Containers.begin(), format.Containers.end(), container) != format.Containers.end() &&
               format.Recognises(head.data(), head.size(), size);
    });
}

std::string LayoutTable::NoLayoutReason()
{
    std::string names;
    const std::vector<LayoutFormat>& formats = Formats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == formats.size() ? " and " : ", ") + formats[i].Name + "s";
    }
    return "no memory layout is known for this state, so its offsets have no console address (layouts are known "
           "for " + names + ")";
}

} // namespace marvek
