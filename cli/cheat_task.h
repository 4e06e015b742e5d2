#pragma once

#include "command_line.h"

// marvek-scan --cheat OFFSET=VALUE[,...] [--width N] [--signed] --format
// FORMAT [--name TEXT] STATE OUT: the cheat file that holds the values at
// the console addresses that STATE's memory layout gives, written to OUT
// (see OutputWriter), or to standard output for "-".
class CheatTask {
public:
    static int Run(const CommandLine& line);
};
