#pragma once

#include "command_line.h"

// --steps: a whole hunt over the states in order, one step a pair, run by the
// search engine over the states read once; the report with the values of
// every state, and the survivors ranked on standard error when few are left.
class StepsTask {
public:
    static int Run(const CommandLine& line);
};
