#pragma once

#include <cstdint>
#include <string>

// Reads a number the way a probe's command line gives it: decimal, or hex
// after 0x. Throws std::runtime_error naming the argument.
std::uint32_t ProbeNumber(const std::string& what, const std::string& text);
