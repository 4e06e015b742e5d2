#pragma once

#include <string>

namespace marvek {

// The emulator whose states a layout reads: with the console, it decides
// which cheat files can be made for a state, since each emulator loads its
// own. The libretro cores are named as RetroArch runs them (a state of
// Beetle PCE Fast is one of RetroArch's, not of Mednafen itself). `Unnamed`
// is a layout whose emulator loads none of the cheat files made here.
enum class Emulator {
    Unnamed,
    Mgba,
    Fceux,
    BsnesMercury,
    BeetlePceFast,
    Nestopia,
    DeSmuME,
    Mednafen,
};

// "mGBA", "FCEUX", "bsnes-mercury", "Beetle PCE Fast", "Nestopia",
// "DeSmuME", "Mednafen"; empty for Unnamed.
std::string EmulatorName(Emulator emulator);

} // namespace marvek
