/*
 * Writes a cheat's text to an open descriptor and verifies it by reading it back, leaving the
 * opening and closing to the caller.
 */
#include "cheat/cheat_outcome.h"

#include "io/posix_io.h"

#include <cerrno>

namespace marvek {

bool CheatOutcome::WriteTo(int fd, std::string& error) const
{
    if (!WriteAll(fd, Text.data(), Text.size())) {
        error = SystemReason(errno);
        return false;
    }
    return true;
}

bool CheatOutcome::MatchesFile(int fd, std::string& error) const
{
    // The one extra byte exposes a longer file: for a text of 40 bytes, 41 come back and the
    // comparison fails.
    std::string back(Text.size() + 1, '\0');
    const std::int64_t got = ReadFullAt(fd, 0, back.data(), back.size());
    if (got < 0) {
        error = "it cannot be read back: " + SystemReason(errno);
        return false;
    }
    back.resize(static_cast<std::size_t>(got));
    if (back != Text) {
        error = "what was read back differs from the cheat";
        return false;
    }
    return true;
}

} // namespace marvek
