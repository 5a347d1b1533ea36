#include "console/display.h"

#include <algorithm>
#include <cstring>

#include "runtime/glyphs.h"

namespace codemend {
namespace {

// Where the terminal's own cursor stands while a frame is written; row -1 when unknown.
struct Pen {
  int row = -1;
  int column = -1;
};

// Moves the terminal's cursor to a 1-based cell unless it is already there.
void move_pen(std::string& out, Pen& pen, int row, int column, const TerminalStrings& strings) {
  if (pen.row == row && pen.column == column) return;
  out += strings.cursor_address(row - 1, column - 1);
  pen = {row, column};
}

// Writes one run of changed cells of a row, minding the last column.
void write_run(std::string& out, Pen& pen, const Screen& screen, int row, int first, int last,
               int terminal_rows, int terminal_columns, const TerminalStrings& strings) {
  move_pen(out, pen, row, first, strings);
  for (int column = first; column <= last; ++column) {
    bool bottom_right = row == terminal_rows && column == terminal_columns;
    if (bottom_right && strings.margins_off.empty() && !strings.wrap_glitch) break;  // would scroll
    if (bottom_right) out += strings.margins_off;
    append_glyph(out, screen.cell(row, column).code, strings.utf8);
    if (bottom_right) out += strings.margins_on;
  }
  // After the last column the terminal's cursor is in no certain place.
  pen = last >= terminal_columns ? Pen{} : Pen{row, last + 1};
}

// Sends the cells of one row that differ from the last frame; a row that is the same as a whole
// is passed over in one comparison of its bytes (a cell is its two bytes, with no padding).
void render_row(std::string& out, Pen& pen, const Frame& last, const Screen& screen, int row, int rows,
                int columns, const TerminalStrings& strings) {
  const Cell* was = last.cells.data() + static_cast<std::ptrdiff_t>(row - 1) * columns;
  const Cell* now = screen.row_cells(row);
  static_assert(sizeof(Cell) == 2 * sizeof(std::uint8_t));
  if (std::memcmp(now, was, static_cast<std::size_t>(columns) * sizeof(Cell)) == 0) return;
  int column = 1;
  while (column <= columns) {
    auto same = [&](int c) { return was[c - 1] == now[c - 1]; };
    if (same(column)) {
      ++column;
      continue;
    }
    int end = column;
    // Runs separated by a few unchanged cells are cheaper written through than addressed.
    for (int gap = 0, c = column + 1; c <= columns; ++c) {
      if (same(c)) {
        if (++gap > 4) break;
      } else {
        gap = 0;
        end = c;
      }
    }
    write_run(out, pen, screen, row, column, end, rows, columns, strings);
    column = end + 1;
  }
}

// The cursor as the terminal can show it: the pending-wrap column shows in the last one.
void place_cursor(std::string& out, Pen& pen, Frame& last, const Screen& screen, int rows, int columns,
                  const TerminalStrings& strings) {
  int row = std::min(screen.row(), rows);
  int column = std::min({screen.column(), screen.columns(), columns});
  bool visible = screen.cursor_visible();
  CursorShape shape = screen.cursor_shape();
  if (visible && (!last.drawn || shape != last.cursor_shape)) {
    if (strings.cursor_style) {
      out += shape == CursorShape::kStart ? strings.start_cursor_style
                                          : strings.cursor_style(shape == CursorShape::kUnderline ? 3 : 1);
    } else {
      out += shape == CursorShape::kLowerHalfBlock ? strings.very_visible_cursor : strings.show_cursor;
    }
    last.cursor_shape = shape;
  }
  // Hidden or shown, the terminal's cursor stands where the model's does: a terminal without
  // a hidden cursor shows it, and the shell's next output starts there after the end.
  move_pen(out, pen, row, column, strings);
  if (!last.drawn || visible != last.cursor_visible)
    out += visible ? strings.show_cursor : strings.hide_cursor;
  last.cursor_row = row;
  last.cursor_column = column;
  last.cursor_visible = visible;
}

}  // namespace

void append_glyph(std::string& out, std::uint8_t code, bool utf8) {
  if (code >= 32 && code <= 126)
    out += static_cast<char>(code);
  else if (!utf8)
    out += code == 0 ? ' ' : '?';
  else
    append_utf8(out, glyph_of(code));
}

std::string render(Frame& last, const Screen& screen, int rows, int columns, const TerminalStrings& strings) {
  rows = std::min(rows, screen.rows());
  columns = std::min(columns, screen.columns());
  std::string out;
  // The terminal's cursor was left on the model's cursor by the last frame.
  Pen pen = last.drawn ? Pen{last.cursor_row, last.cursor_column} : Pen{};
  if (!last.drawn || last.rows != rows || last.columns != columns) {
    out += strings.hide_cursor + strings.normal_attributes + strings.clear;
    last = Frame{false, rows, columns, std::vector<Cell>(static_cast<std::size_t>(rows) * columns),
                 0,     0,    false,   CursorShape::kStart};
    pen = {1, 1};
  }
  std::string cells;
  for (int row = 1; row <= rows; ++row) render_row(cells, pen, last, screen, row, rows, columns, strings);
  if (!cells.empty() && last.drawn && last.cursor_visible) {
    out += strings.hide_cursor;  // no cursor flicker across the cells being written
    last.cursor_visible = false;
  }
  out += cells;
  for (int row = 1; row <= rows; ++row)
    std::copy_n(screen.row_cells(row), columns,
                last.cells.begin() + static_cast<std::ptrdiff_t>(row - 1) * columns);
  place_cursor(out, pen, last, screen, rows, columns, strings);
  last.drawn = true;
  return out;
}

}  // namespace codemend
