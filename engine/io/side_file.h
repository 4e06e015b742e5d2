#pragma once

#include "io/posix_io.h"

#include <string>

namespace marvek {

// A file written beside the one it replaces and put in its place only when
// complete, so that a failed or interrupted write leaves the old file as it
// was. A symbolic link is followed: its target is replaced, the link stays;
// the new file gets the old one's mode. The temporary file is hidden, named
// after the target, and removed by Discard or the destructor.
class SideFile {
public:
    SideFile() = default;
    ~SideFile() { Discard(); }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;

    // Creates the temporary file beside `target`. False with Error() set.
    bool Open(const std::string& target);
    // The temporary file, to be written (also by path, by a writer that
    // opens files itself).
    const std::string& TemporaryPath() const { return Temporary; }
    int Descriptor() const { return Fd.Get(); }
    // The file that Commit replaces: `target` with its links followed.
    const std::string& TargetPath() const { return Target; }
    const std::string& Error() const { return LastError; }

    // Flushes the temporary file to the disk and renames it over the target.
    // False with Error() set; the target is then as it was.
    bool Commit();
    // Removes the temporary file; the target stays as it was.
    void Discard();

private:
    UniqueFd Fd;
    std::string Target;
    std::string Temporary;
    std::string LastError;
};

} // namespace marvek
