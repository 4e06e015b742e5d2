#pragma once

#include "text/message.h"

#include <string>

namespace marvek {

// Result of checking a typed value: accepted, or a warning to show together
// with the text that must be put back into the box.
struct EntryOutcome {
    bool Accepted = true;
    Message Warning;
    std::string Replacement;

    static EntryOutcome Accept() { return {}; }
    static EntryOutcome Refuse(Message warning, std::string replacement)
    {
        return {false, std::move(warning), std::move(replacement)};
    }
};

} // namespace marvek
