/*
 * Maps each emulator to its name; Unnamed and a value outside the enumerators both give an empty
 * string.
 */
#include "layout/emulator.h"

namespace marvek {

std::string EmulatorName(Emulator emulator)
{
    switch (emulator) {
    case Emulator::Unnamed: return {};
    case Emulator::Mgba: return "mGBA";
    case Emulator::Fceux: return "FCEUX";
    case Emulator::BsnesMercury: return "bsnes-mercury";
    case Emulator::BeetlePceFast: return "Beetle PCE Fast";
    case Emulator::Nestopia: return "Nestopia";
    case Emulator::DeSmuME: return "DeSmuME";
    case Emulator::Mednafen: return "Mednafen";
    }
    return {};
}

} // namespace marvek
