#pragma once

#include "command_line.h"

// marvek-scan --patch OFFSET=VALUE[,...] [--width N] [--signed]
// [--big-endian | --little-endian] STATE OUT: a copy of STATE with the
// values written at their decoded offsets, packed again as STATE is, written
// to OUT (see OutputWriter). STATE is only read. With a memory layout, a
// value outside its regions is refused unless --anywhere is given, and the
// values are written in its console's byte order unless the options say one.
class PatchTask {
public:
    static int Run(const CommandLine& line);
};
