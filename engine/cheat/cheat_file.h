#pragma once

#include "cheat/cheat_format.h"
#include "cheat/cheat_outcome.h"
#include "cheat/cheat_write.h"
#include "layout/console.h"

#include <string>
#include <vector>

namespace marvek {

// The text of a cheat file that an emulator loads: one cheat named `name`
// made of `writes` on `console`, in one of the formats.
// - mgba: "# NAME", then a line a code. For the GBA a code a write:
//   CodeBreaker "3AAAAAAA 00VV" (a byte), "8AAAAAAA VVVV" (16 bits), or the
//   plain "AAAAAAAA:VVVVVVVV" (32). For the Game Boy a GameShark code a
//   byte, "01VVLLHH" (the value, the address's low byte, its high byte), at
//   consecutive addresses in the memory's order.
// - retroarch: "cheats = 1", then cheat0_desc, cheat0_code (the same codes,
//   their fields joined with "+") and cheat0_enable = "true", so that the
//   cheat holds as the game loads, as an mGBA set does.
// - retroarch-desmume: the same for RetroArch's DeSmuME core, of Action
//   Replay DS codes, "0AAAAAAA+VVVVVVVV" (32 bits), "1AAAAAAA+0000VVVV"
//   (16) and "2AAAAAAA+000000VV" (8), each field of a code its own; a value
//   at an address not a multiple of its width a byte a code.
// - fceux: "aaaa:vv:NAME" a byte, as FCEUX writes them; wider values are
//   split into their bytes in the memory's order.
// - retroarch-memory: RetroArch's own memory cheats, `cheats = "N"` and one
//   cheat a write, each named `name`: handler 1, set the value (cheat type
//   1) of 8, 16 or 32 bits (memory_search_size 3, 4, 5) at the write's
//   offset in the system RAM the core exposes (CheatWrite::CoreRam), in
//   the memory's byte order (big_endian). RetroArch sets them every frame.
class CheatFile {
public:
    // Refused for a name that the format cannot hold (a line break; for
    // the retroarch formats also a double quote) or an address or
    // width it cannot write: a Game Boy code reaches work RAM (bank 1 at
    // 0xD000) and high RAM only, a memory cheat the core's system RAM only.
    static CheatOutcome Write(Console console, CheatFormat format, const std::string& name,
                              const std::vector<CheatWrite>& writes);
};

} // namespace marvek
