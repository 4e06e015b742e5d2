// mgba-apply-cheats ROM STATE CHEATFILE ADDRESS WIDTH
// Loads the cartridge and the state into libmgba, loads CHEATFILE (mGBA's
// .cheats format) through libmgba's own cheat device, runs a few frames and
// prints, in decimal, the value WIDTH bytes wide at ADDRESS on the bus.
#include "mgba_machine.h"
#include "probe_arguments.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: mgba-apply-cheats ROM STATE CHEATFILE ADDRESS WIDTH\n");
        return 2;
    }
    try {
        const std::uint32_t address = ProbeNumber("address", argv[4]);
        const int width = static_cast<int>(ProbeNumber("width", argv[5]));
        MgbaMachine machine(argv[1]);
        machine.LoadState(argv[2]);
        if (machine.LoadCheats(argv[3]) == 0) {
            std::fprintf(stderr, "mgba-apply-cheats: %s: no enabled cheat\n", argv[3]);
            return 1;
        }
        machine.RunFrames(3);
        std::printf("%u\n", machine.Read(address, width));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mgba-apply-cheats: %s\n", e.what());
        return 1;
    }
    return 0;
}
