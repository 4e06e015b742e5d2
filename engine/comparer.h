#pragma once

// The front ends' one include of the engine: the two-file comparison model
// the main window and marvek-scan drive, with the types its surface uses.
#include "comparer/comparer.h"
