#pragma once

#include <cstdint>
#include <string>

namespace marvek {

// How far two states of one layout are compared: the layout's own bytes,
// with a note when one of them holds more after them.
struct ComparedSpan {
    std::uint64_t Length = 0;
    // Empty when both states are that long exactly.
    std::string Note;
};

} // namespace marvek
