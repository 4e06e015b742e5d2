#pragma once

#include <string_view>

namespace marvek {

// `text` without the blanks at either end: "  EWRAM " is "EWRAM".
inline std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace marvek
