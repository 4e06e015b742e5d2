#pragma once

#include "io/input_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marvek {

// The data of a Mednafen state ("MDFNSVST"), as Mednafen writes it (gzip
// around it) and as the libretro cores built from it do (RetroArch's MEM
// block): the magic, 8 bytes of time, a u32 LE version at 16 and the total
// length at 20, then from 32 on sections of a 32-byte name (zeros after it)
// and a u32 LE size, each filled by entries of a u8 name length, the name, a
// u32 LE size and the data. The system's memories are entries known by their
// section and name ("MAIN" "work_ram"), wherever the state puts them.
class MednafenSections {
public:
    struct Entry {
        std::string Section;
        std::string Name;
        std::uint64_t Offset = 0; // of the entry's data
        std::uint64_t Size = 0;
    };
    struct Walk {
        std::vector<Entry> Entries;
        // Why the content is no whole Mednafen state; empty when it is.
        std::string Error;
    };

    // Whether the first bytes are a Mednafen state's magic.
    static bool HasMagic(const unsigned char* head, std::size_t length);
    // Every entry of the state in `content` (`size` bytes), or the reason
    // the content breaks the format: a total length other than its size, a
    // section or an entry running past the end of what holds it, a section
    // name without its terminating zero.
    static Walk Read(InputFile& content, std::uint64_t size);
    // The entry `name` of section `section`, if the walk holds it.
    static const Entry* Find(const Walk& walk, const std::string& section, const std::string& name);
};

} // namespace marvek
