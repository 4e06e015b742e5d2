#pragma once

#include <cstdint>
#include <vector>

// A RetroArch RZIP file of `content`: the 20-byte header, then chunks of
// `chunkSize` bytes, each a zlib stream (version 1) or a zstd frame (2).
std::vector<std::uint8_t> RzipFile(int version, std::uint32_t chunkSize, const std::vector<std::uint8_t>& content);
