// mgba-read-state ROM STATE ADDRESS WIDTH [SEGMENT]
// Loads the cartridge and the state into libmgba and prints, in decimal, the
// value WIDTH bytes wide (1, 2 or 4) that the bus reads at ADDRESS. SEGMENT
// picks a bank (Game Boy Color work RAM: 1 to 7); without it, the mapped one.
#include "mgba_machine.h"
#include "probe_arguments.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: mgba-read-state ROM STATE ADDRESS WIDTH [SEGMENT]\n");
        return 2;
    }
    try {
        const std::uint32_t address = ProbeNumber("address", argv[3]);
        const int width = static_cast<int>(ProbeNumber("width", argv[4]));
        const int segment = argc == 6 ? static_cast<int>(ProbeNumber("segment", argv[5])) : -1;
        MgbaMachine machine(argv[1]);
        machine.LoadState(argv[2]);
        std::printf("%u\n", machine.Read(address, width, segment));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mgba-read-state: %s\n", e.what());
        return 1;
    }
    return 0;
}
