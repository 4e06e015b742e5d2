#pragma once

#include <cstdint>
#include <string>

namespace marvek {

// One file in an archive: its path inside the archive and its unpacked size.
struct ArchiveMember {
    std::string Name;
    std::uint64_t Size = 0;

    bool operator==(const ArchiveMember&) const = default;
};

} // namespace marvek
