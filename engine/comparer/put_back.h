#pragma once

#include <string>

namespace marvek {

// A text that the caller must put into the exact box of a slot after the
// width was lowered.
struct PutBack {
    int Slot = 0;
    std::string Text;

    bool operator==(const PutBack&) const = default;
};

} // namespace marvek
