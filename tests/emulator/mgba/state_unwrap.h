#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a state file ready for libmgba: a RetroArch state (RZIP
// around RASTATE, or a plain RASTATE) gives its `MEM ` block, anything else
// comes back as it is (libmgba itself tells raw states from PNG ones).
// Throws std::runtime_error naming the file and the reason.
std::vector<std::uint8_t> UnwrapState(const std::string& path);
