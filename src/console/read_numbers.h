// Numeric list entry on the console: "? ", a line, and "Redo from start" until it fits.
#pragma once

#include <vector>

#include "console/console.h"

namespace codemend {

// Reads lines until one holds exactly `count` numbers, and returns them.
std::vector<float> read_numbers(Console& console, int count);

}  // namespace codemend
