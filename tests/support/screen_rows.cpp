#include "support/screen_rows.h"

namespace codemend::testing {

// Reads a row back cell by cell.
std::string row_text(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns(); ++column)
    text += static_cast<char>(screen.cell(row, column).code);
  return text;
}

// Writes the row letters straight into the cells, then homes the cursor.
void fill_rows_with_letters(Screen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    screen.place_cursor(row, 1);
    write_raw(screen,
              std::string(static_cast<std::size_t>(screen.columns()), static_cast<char>('A' + row - 1)));
  }
  screen.place_cursor(1, 1);
}

// Pads a text to a full row.
std::string padded(const std::string& text, int columns) {
  std::string row = text;
  row.resize(static_cast<std::size_t>(columns), ' ');
  return row;
}

}  // namespace codemend::testing
