#pragma once

#include "io/posix_io.h"

#include <functional>
#include <string>

namespace marvek {

// Where a report goes, written so that an earlier file is never lost to a
// run that fails or is interrupted. A regular file, or a name with no file
// yet, gets a temporary file in the same folder that takes its place only on
// Commit: an unnamed one (O_TMPFILE) where the filesystem allows, which
// vanishes with the process even on kill -9, else a hidden named one that
// Discard and the common signals remove (TemporaryNames). A symbolic link is
// followed: its target is replaced and the link stays; the replacement gets
// the old file's mode. Standard output ("-"), a FIFO or a device is written
// directly and never replaced. Where no temporary file may be made beside a
// file that may be written, that file is written in place, as before, and
// Warning() says why.
class OutputFile {
public:
    // The name that stands for standard output.
    static constexpr const char* StandardOutput = "-";

    enum class Way { Replace, Direct, InPlace };
    enum class Opened { Yes, Refused, Failed };
    // Tells whether the file that a descriptor names must not be written
    // (one of the input files); the check comes before any byte is lost.
    using Veto = std::function<bool(int fd)>;

    OutputFile() = default;
    ~OutputFile() { Discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Status.
    bool IsOpen() const { return Out.Valid(); }
    int Descriptor() const { return Out.Get(); }
    Way GetWay() const { return How; }
    // Why the file was written in place, or empty.
    const std::string& Warning() const { return InPlaceReason; }
    // After Open failed: why, to follow the file's name ("nothing reads the
    // FIFO", "standard output is closed", the system's error).
    const std::string& FailureReason() const { return FailureText; }

    // Settings. Unnamed temporary files are tried first unless this is off,
    // which gives what a filesystem without them gets.
    void SetUnnamedTemporaries(bool on) { UnnamedFirst = on; }
    // For a copy that is read back before it takes its place (a patched
    // state): the temporary file is opened for reading too, and where none
    // can be made beside the file, Open fails rather than write in place.
    void SetCheckedCopy(bool on) { Checked = on; }

    // Actions.
    // Opens the output for `path`. Failed sets errno; Refused means that
    // `veto` refused the file, and nothing was touched.
    Opened Open(const std::string& path, const Veto& veto);
    // Puts what was written in place of the earlier file, or closes a file
    // written directly. False with errno set when that failed; the earlier
    // file is then as it was, unless it was written directly or in place.
    bool Commit();
    // Drops what was written: the earlier file stays as it was (a file
    // written directly or in place is only closed).
    void Discard();

private:
    Opened OpenPath(const std::string& path, const Veto& veto);
    // A second descriptor of standard output, written directly.
    Opened OpenStandardOutput(const Veto& veto);
    // The existing file Base in Folder held, once the veto and its write
    // permission let it be replaced.
    Opened HoldTarget(const Veto& veto);
    Opened OpenDirect(const std::string& path, const Veto& veto, Way way);
    bool MakeNamed();
    bool LinkUnnamed();
    // Makes the temporary name beside the target with `make`, trying other
    // names while one is taken; keeps the name made in Temporary.
    bool TakeTemporaryName(const std::function<bool(const std::string& name)>& make);
    std::string TemporaryName();

    UniqueFd Out;
    UniqueFd Folder;       // the folder of the file replaced, for the *at calls
    UniqueFd Target;       // the file replaced, if there is one (O_PATH)
    std::string Base;      // its name in Folder
    std::string Temporary; // the named temporary file in Folder, or empty
    int Slot = -1;         // its TemporaryNames entry
    Way How = Way::Replace;
    bool UnnamedFirst = true;
    bool Checked = false;
    std::string InPlaceReason;
    std::string FailureText;
};

} // namespace marvek
