#pragma once

#include <string>

namespace marvek {

// A cheat file's text, or why it cannot be written (not naming any file).
struct CheatOutcome {
    std::string Text;
    std::string Error;

    bool Ok() const { return Error.empty(); }
    static CheatOutcome Refused(std::string reason) { return {{}, std::move(reason)}; }
};

} // namespace marvek
