#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct mCore;

// One libmgba core with a cartridge loaded, as a player's emulator has it:
// reset, a screen to draw into, able to run frames, load and save states and
// read the bus. Every failure throws std::runtime_error with one line that
// names the file and the reason.
class MgbaMachine {
public:
    explicit MgbaMachine(const std::string& romPath);
    ~MgbaMachine();
    MgbaMachine(const MgbaMachine&) = delete;
    MgbaMachine& operator=(const MgbaMachine&) = delete;

    void RunFrames(int count);

    // A state as libmgba writes it (raw, or a PNG with the state in a chunk),
    // or as RetroArch's mGBA core does (a RASTATE container, plain or inside
    // RZIP): the core's own state is unwrapped and handed to libmgba.
    void LoadState(const std::string& statePath);

    // Writes the state with or without the screenshot, as libmgba's own
    // save-state command does. Replaces `statePath`.
    void SaveState(const std::string& statePath, bool withScreenshot);

    // Reads 1, 2 or 4 bytes on the bus. `segment` picks a bank where the
    // console has several at one address (-1: the bank mapped now).
    std::uint32_t Read(std::uint32_t address, int width, int segment = -1);

    // Loads a .cheats file through libmgba's cheat device; returns how many
    // of its sets are enabled and hold a code libmgba understood. The cheats
    // apply from the next frame on.
    int LoadCheats(const std::string& cheatsPath);

    struct mCore* core() { return handle; }

private:
    // Everything after the core's own start: screen, cartridge, reset.
    void Start(const std::string& romPath);

    struct mCore* handle = nullptr;
    std::vector<std::uint32_t> screen;
};
