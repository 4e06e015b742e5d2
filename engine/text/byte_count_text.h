#pragma once

#include <cstdint>
#include <string>

namespace marvek {

// A count of bytes for messages: a whole number of KiB, MiB, GiB or TiB as
// such ("4 GiB"), any other count exactly ("1 byte", "397311 bytes").
std::string ByteCountText(std::uint64_t bytes);

// A count with commas between groups of three digits: "8,388,608".
std::string GroupedCount(std::uint64_t count);

} // namespace marvek
