// mgba-apply-cheats ROM STATE CHEATFILE ADDRESS WIDTH [SEGMENT]
// Loads the cartridge and the state into libmgba, loads CHEATFILE (mGBA's
// .cheats format) through libmgba's own cheat device (the one of the
// cartridge's console: GBA or Game Boy), runs a few frames and prints, in
// decimal, the value WIDTH bytes wide at ADDRESS on the bus, in bank SEGMENT
// where given (else the bank mapped there).
#include "mgba_machine.h"
#include "probe_arguments.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: mgba-apply-cheats ROM STATE CHEATFILE ADDRESS WIDTH [SEGMENT]\n");
        return 2;
    }
    try {
        const std::uint32_t address = ProbeNumber("address", argv[4]);
        const int width = static_cast<int>(ProbeNumber("width", argv[5]));
        const int segment = argc == 7 ? static_cast<int>(ProbeNumber("segment", argv[6])) : -1;
        MgbaMachine machine(argv[1]);
        machine.LoadState(argv[2]);
        if (machine.LoadCheats(argv[3]) == 0) {
            std::fprintf(stderr, "mgba-apply-cheats: %s: no enabled cheat\n", argv[3]);
            return 1;
        }
        machine.RunFrames(3);
        std::printf("%u\n", machine.Read(address, width, segment));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mgba-apply-cheats: %s\n", e.what());
        return 1;
    }
    return 0;
}
