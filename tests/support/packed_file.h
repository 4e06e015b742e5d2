#pragma once

#include <cstdint>
#include <vector>

// Containers written the way their programs write them, for fixtures the
// command-line tools cannot make.

// A RetroArch RZIP file of `content`: the 20-byte header, then chunks of
// `chunkSize` bytes, each a zlib stream (version 1) or a zstd frame (2).
std::vector<std::uint8_t> RzipFile(int version, std::uint32_t chunkSize, const std::vector<std::uint8_t>& content);

// A DuckStation state of `content`: the 256-byte header, whose fields at 200
// give the compression (0 none, 1 zlib, 2 zstd) and the data's sizes and
// offset, then the data.
std::vector<std::uint8_t> DuccFile(int compression, const std::vector<std::uint8_t>& content);
