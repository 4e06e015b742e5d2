/*
 * Drives one libmgba core through its C interface and turns its null and false results into
 * exceptions. Construction finds a core for the cartridge, starts it and resets it, after which
 * frames, states, cheats and bus reads can be used in the order a probe needs. All of them work on
 * the same `handle`, so a read sees whatever the last state load or frame left behind. The core
 * draws into `screen`, which this object owns.
 */
#include "mgba_machine.h"

#include "state_unwrap.h"

// libmgba's structures change with the flags it was built with; its headers
// do not include them, so they come first.
#include <mgba/flags.h>

#include <mgba/core/cheats.h>
#include <mgba/core/core.h>
#include <mgba/core/log.h>
#include <mgba/core/serialize.h>
#include <mgba-util/vfs.h>

#include <fcntl.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace {

// libmgba talks on standard output; the probes print their value there, so
// only its errors come through, on standard error.
void LogErrors(struct mLogger*, int category, enum mLogLevel level, const char* format, va_list args)
{
    // The levels are single bits, so one mask test lets both fatal messages and errors through.
    if ((level & (mLOG_FATAL | mLOG_ERROR)) == 0) {
        return;
    }
    std::fprintf(stderr, "libmgba %s: ", mLogCategoryName(category));
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

struct mLogger errorLogger = {LogErrors, nullptr};

} // namespace

MgbaMachine::MgbaMachine(const std::string& romPath)
{
    // The logger is set before the first call into the core code, so that messages from finding
    // and loading the cartridge pass through the filter too. It is global to libmgba, not tied to
    // this machine.
    mLogSetDefaultLogger(&errorLogger);
    // Opening the file here first tells an unreadable path apart from a file of the wrong kind,
    // since `mCoreFind` returns null for both.
    if (!std::ifstream(romPath, std::ios::binary)) {
        throw std::runtime_error(romPath + ": cannot be read");
    }
    handle = mCoreFind(romPath.c_str());
    if (handle == nullptr) {
        throw std::runtime_error(romPath + ": not a cartridge libmgba recognises");
    }
    if (!handle->init(handle)) {
        handle = nullptr;
        throw std::runtime_error(romPath + ": libmgba could not start its core");
    }
    // A destructor does not run for an object whose constructor throws, so the core is released
    // here by the same two steps as in the destructor. The configuration goes first because it
    // lives inside the core, which `deinit` frees.
    try {
        Start(romPath);
    } catch (...) {
        mCoreConfigDeinit(&handle->config);
        handle->deinit(handle);
        throw;
    }
}

// The video buffer is attached and the cartridge loaded before the reset, which starts the console
// with both in place.
void MgbaMachine::Start(const std::string& romPath)
{
    mCoreInitConfig(handle, nullptr);
    unsigned width = 0;
    unsigned height = 0;
    handle->desiredVideoDimensions(handle, &width, &height);
    // One 32-bit element per pixel: a 240 by 160 screen takes 38400. The core keeps the pointer
    // passed below, so `screen` must not be resized while the core lives.
    screen.assign(static_cast<std::size_t>(width) * height, 0);
    // The cast below holds only if libmgba was built with 32-bit colours; a 16-bit build stops
    // here at compile time.
    static_assert(sizeof(color_t) == sizeof(std::uint32_t));
    handle->setVideoBuffer(handle, reinterpret_cast<color_t*>(screen.data()), width);
    if (!mCoreLoadFile(handle, romPath.c_str())) {
        throw std::runtime_error(romPath + ": libmgba could not load the cartridge");
    }
    handle->reset(handle);
}

MgbaMachine::~MgbaMachine()
{
    if (handle != nullptr) {
        mCoreConfigDeinit(&handle->config);
        handle->deinit(handle);
    }
}

// A count of zero or less runs nothing. Each call emulates one whole video frame.
void MgbaMachine::RunFrames(int count)
{
    for (int i = 0; i < count; ++i) {
        handle->runFrame(handle);
    }
}

void MgbaMachine::LoadState(const std::string& statePath)
{
    // The VFile reads straight from this vector's memory, so the vector has to outlive it.
    const std::vector<std::uint8_t> state = UnwrapState(statePath);
    struct VFile* vf = VFileFromConstMemory(state.data(), state.size());
    // The game's save data a state carries goes back into the core's memory
    // (no save file is attached); without SAVESTATE_SAVEDATA libmgba 0.10
    // leaks the buffer it read it into.
    const bool loaded = vf != nullptr && mCoreLoadStateNamed(handle, vf, SAVESTATE_SAVEDATA);
    // Closed before the result is checked, so that a refused state does not leak the VFile.
    if (vf != nullptr) {
        vf->close(vf);
    }
    if (!loaded) {
        throw std::runtime_error(statePath + ": libmgba refused the state");
    }
}

void MgbaMachine::SaveState(const std::string& statePath, bool withScreenshot)
{
    // O_TRUNC empties an existing file at once, before it is known whether the save succeeds.
    struct VFile* vf = VFileOpen(statePath.c_str(), O_CREAT | O_TRUNC | O_RDWR);
    if (vf == nullptr) {
        throw std::runtime_error(statePath + ": cannot be written");
    }
    // Without the screenshot flag libmgba writes the raw state; with it, a PNG that carries the
    // state.
    const bool saved = mCoreSaveStateNamed(handle, vf, withScreenshot ? SAVESTATE_SCREENSHOT : 0);
    vf->close(vf);
    if (!saved) {
        throw std::runtime_error(statePath + ": libmgba could not save the state");
    }
}

// The three widths map to separate core calls, and the narrower results are widened with zeros: a
// byte 0xFF comes back as 255. Any other width, such as 3, throws.
std::uint32_t MgbaMachine::Read(std::uint32_t address, int width, int segment)
{
    switch (width) {
    case 1:
        return handle->rawRead8(handle, address, segment);
    case 2:
        return handle->rawRead16(handle, address, segment);
    case 4:
        return handle->rawRead32(handle, address, segment);
    default:
        throw std::runtime_error("width " + std::to_string(width) + ": not 1, 2 or 4");
    }
}

int MgbaMachine::LoadCheats(const std::string& cheatsPath)
{
    // The device belongs to the core, so it is not released here.
    struct mCheatDevice* device = handle->cheatDevice(handle);
    if (device == nullptr) {
        throw std::runtime_error(cheatsPath + ": this core has no cheat device");
    }
    struct VFile* vf = VFileOpen(cheatsPath.c_str(), O_RDONLY);
    if (vf == nullptr) {
        throw std::runtime_error(cheatsPath + ": cannot be read");
    }
    const bool parsed = mCheatParseFile(device, vf);
    vf->close(vf);
    if (!parsed) {
        throw std::runtime_error(cheatsPath + ": libmgba could not parse the cheats");
    }
    int enabled = 0;
    for (std::size_t i = 0; i < mCheatSetsSize(&device->cheats); ++i) {
        struct mCheatSet* set = *mCheatSetsGetPointer(&device->cheats, i);
        // A set can be enabled yet hold no code, and such a set does not count. With one filled
        // set enabled, one disabled and one empty, the result is 1. The loop covers every set in
        // the device, so sets from an earlier call count again.
        if (set->enabled && mCheatListSize(&set->list) > 0) {
            ++enabled;
        }
    }
    return enabled;
}
