// mgba-write-state ROM FRAMES STATE [--screenshot]
// Resets the cartridge in libmgba, runs FRAMES frames and saves the state to
// STATE the way libmgba's own save-state command does: raw, or with
// --screenshot as a PNG carrying the state. Makes the committed test states.
#include "mgba_machine.h"
#include "probe_arguments.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    const bool screenshot = argc == 5 && std::string(argv[4]) == "--screenshot";
    if (argc != 4 && !screenshot) {
        std::fprintf(stderr, "usage: mgba-write-state ROM FRAMES STATE [--screenshot]\n");
        return 2;
    }
    try {
        const int frames = static_cast<int>(ProbeNumber("frames", argv[2]));
        MgbaMachine machine(argv[1]);
        machine.RunFrames(frames);
        machine.SaveState(argv[3], screenshot);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mgba-write-state: %s\n", e.what());
        return 1;
    }
    return 0;
}
