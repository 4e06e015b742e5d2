#pragma once

#include <string>

namespace marvek {

// Whether a report may be written to `path` without asking the user first:
// true when nothing is there, or an empty file, or a report of this program
// (its first line is a report header, for any number of files), or anything
// that is not a regular file (standard output as "-", a FIFO, a device),
// which is written and never replaced. Any other file, such as a save state
// chosen as the output by mistake, or one that cannot be read to tell, is
// replaced only after the user's yes. Symbolic links are followed.
bool MayReplaceWithoutAsking(const std::string& path);

} // namespace marvek
