#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace marvek {

// Reads the whole of a regular file of at most `limit` bytes into `out`.
// Anything else is refused without waiting: a FIFO, a device, a folder; and
// so is a file that turns out longer than `limit` as it is read, whatever
// size it claims. Returns the reason on failure, `out` then empty; with
// `tooLarge` set when the limit was the reason.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit, std::string& out,
                                           bool* tooLarge = nullptr);

// The first `count` bytes of a regular file (fewer when it is shorter);
// nothing when it is no regular file or cannot be read.
std::optional<std::string> ReadFilePrefix(const std::string& path, std::size_t count);

} // namespace marvek
