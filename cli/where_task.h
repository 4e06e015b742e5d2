#pragma once

#include "command_line.h"

// marvek-scan --where OFFSET[,OFFSET...] STATE: one line an offset on
// standard output, "0x21A4C EWRAM 0x02000A4C" or "0x28 in no region". A
// state with no known layout gets one line saying so and exit 1; an offset
// past the end of the decoded state is refused (exit 2) before any line.
class WhereTask {
public:
    static int Run(const CommandLine& line);
};
