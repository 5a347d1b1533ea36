// Numeric list entry on the console: "? ", a line, and "Redo from start" until it fits.
#pragma once

#include <vector>

#include "console/console.h"

namespace codemend {

// Reads lines until one holds exactly `count` numbers, and returns them. Raises 62 "Input
// past end of file" as a step called at `where`.
std::vector<float> read_numbers(Console& console, int count, ErrorSite where = ErrorSite::here());

}  // namespace codemend
