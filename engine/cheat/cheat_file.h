#pragma once

#include "cheat/cheat_format.h"
#include "cheat/cheat_outcome.h"
#include "cheat/cheat_write.h"

#include <string>
#include <vector>

namespace marvek {

// The text of a cheat file that an emulator loads: one cheat named `name`
// made of `writes`, in one of the formats.
// - mgba: "# NAME", then a line a write: CodeBreaker "3AAAAAAA 00VV" (a
//   byte), "8AAAAAAA VVVV" (16 bits), or the plain "AAAAAAAA:VVVVVVVV" (32).
// - retroarch: "cheats = 1", then cheat0_desc, cheat0_code (the same codes,
//   their fields joined with "+") and cheat0_enable = "true", so that the
//   cheat holds as the game loads, as an mGBA set does.
// - fceux: "aaaa:vv:NAME" a byte, as FCEUX writes them; wider values are
//   split into their bytes in the memory's order.
class CheatFile {
public:
    // Refused for a name that the format cannot hold (a line break; for
    // retroarch also a double quote) or an address or width it cannot write.
    static CheatOutcome Write(CheatFormat format, const std::string& name, const std::vector<CheatWrite>& writes);
};

} // namespace marvek
