#pragma once

#include "command_line.h"

// marvek-scan --patch OFFSET=VALUE[,...] [--width N] [--signed]
// [--big-endian] STATE OUT: a copy of STATE with the values written at their
// decoded offsets, packed again as STATE is, written to OUT (see
// OutputWriter). STATE is only read. With a memory layout, a value outside
// its regions is refused unless --anywhere is given.
class PatchTask {
public:
    static int Run(const CommandLine& line);
};
