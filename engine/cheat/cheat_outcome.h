#pragma once

#include <string>

namespace marvek {

// A cheat file's text, or why it cannot be written (not naming any file).
struct CheatOutcome {
    std::string Text;
    std::string Error;

    bool Ok() const { return Error.empty(); }
    static CheatOutcome Refused(std::string reason) { return {{}, std::move(reason)}; }

    // Writes the text to `fd`; false with the reason in `error`.
    bool WriteTo(int fd, std::string& error) const;
    // Whether `fd` holds the text and nothing else, read back from its
    // start; false with the reason in `error`.
    bool MatchesFile(int fd, std::string& error) const;
};

} // namespace marvek
