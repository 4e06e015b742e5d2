#pragma once

#include <string>

namespace marvek {

// What held a state's decoded bytes, as far as layouts care: a file read as
// it is, the gbAs chunk of a PNG, RetroArch's MEM block (also inside RZIP),
// an FCEUX state file, or anything else.
enum class StateContainer { File, PngChunk, RastateMem, Fcsx, Other };

// The container of the innermost layer of a state's "read as" text (the
// description StateDecoder gives; empty for a file read as it is).
StateContainer ContainerOfReadAs(const std::string& readAs);

} // namespace marvek
