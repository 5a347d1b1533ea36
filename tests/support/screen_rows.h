// Test support: looking at a screen model in tests.
#pragma once

#include <string>

#include "console/screen.h"

namespace codemend::testing {

// The codes of one row, one byte per column.
std::string row_text(const Screen& screen, int row);

// Fills every row with its own letter (row 1 'A', row 2 'B', ...) so moves are visible.
void fill_rows_with_letters(Screen& screen);

// A row of `columns` bytes: `text` padded with blanks.
std::string padded(const std::string& text, int columns = 80);

}  // namespace codemend::testing
