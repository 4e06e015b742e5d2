#pragma once

#include "io/posix_io.h"

#include <cstdint>
#include <optional>
#include <string>

namespace marvek {

// Where the search keeps the bytes of its states that do not fit its share
// of the memory: $XDG_CACHE_HOME/marvek-win, or ~/.cache/marvek-win.
std::string CacheFolder();

// A file for such bytes in `folder` (made, with its parents, when missing):
// unnamed from the start where the filesystem allows (O_TMPFILE), else
// created and unlinked at once, so that no name is left behind even when
// the process is killed. Returns an invalid descriptor with `error` set.
UniqueFd CreateCacheFile(const std::string& folder, std::string& error);

} // namespace marvek
