#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace marvek {

// The named temporary files that must not outlive the process. Each is
// removed when SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE or SIGXFSZ ends the
// program: the first name installs a handler for each of these whose action
// is still the default; it unlinks the names and lets the signal end the
// process as it would have. A program's own handlers and the signals it
// ignores are left as they are.
class TemporaryNames {
public:
    // Names kept at once; a name beyond them is made but not watched.
    static constexpr std::size_t Slots = 16;

    // Runs `create`, which makes the file `name` in the folder `folderFd`,
    // with those signals blocked in this thread, and watches the name when
    // it returns true, so that no signal can come between the file and its
    // entry. Returns the entry (or -1 when none was free) in `slot`, and
    // what `create` returned; errno is that of `create`.
    static bool Create(int folderFd, const std::string& name, const std::function<bool()>& create, int& slot);
    // Stops watching an entry of Create; -1 is ignored. The file is left.
    static void Forget(int slot);
};

} // namespace marvek
