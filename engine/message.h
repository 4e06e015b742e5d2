#pragma once

#include <string>

namespace marvek {

// A text to show in an OK-only message box, with its title.
struct Message {
    std::string Text;
    std::string Title;

    bool operator==(const Message&) const = default;
};

} // namespace marvek
