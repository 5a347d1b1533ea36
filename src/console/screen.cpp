#include "console/screen.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "runtime/run_time_error.h"

namespace codemend {
namespace {

// The key line: one label per function key 1 to 10, each the key number, the key's
// assigned text in the rest of the field, and a closing blank.
constexpr int kKeyLabelWidth = 8;
constexpr int kKeyLabelCount = 10;
// No function key has an assigned text in this program.
constexpr std::array<std::string_view, kKeyLabelCount> kKeyTexts{};

constexpr Cell kBlank{};

// The 8 columns of the label for function key `number`.
std::string key_label(int number) {
  std::string label = std::to_string(number);
  std::size_t field = kKeyLabelWidth - 1 - label.size();
  label += kKeyTexts[number - 1].substr(0, field);
  label.resize(kKeyLabelWidth, ' ');
  return label;
}

// Where a 1-based cell lies in the row-by-row grid.
std::size_t cell_index(int rows, int columns, int row, int column) {
  if (row < 1 || row > rows || column < 1 || column > columns) throw std::out_of_range("no such cell");
  return static_cast<std::size_t>((row - 1) * columns + (column - 1));
}

}  // namespace

// By default a text is simply its bytes one after another.
void TextOutput::put_text(std::string_view text) {
  for (char byte : text) put_char(static_cast<std::uint8_t>(byte));
}

ScreenSize bounded_screen_size(int rows, int columns) {
  return {std::clamp(rows, 2, kMaxScreenSide), std::clamp(columns, 1, kMaxScreenSide)};
}

Screen::Screen(int rows, int columns) : Screen(bounded_screen_size(rows, columns)) {}

Screen::Screen(ScreenSize size)
    : rows_(size.rows),
      columns_(size.columns),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_)) {}

// The cell at a 1-based position, for reading.
const Cell& Screen::cell(int row, int column) const {
  return cells_[cell_index(rows_, columns_, row, column)];
}

// The cell at a 1-based position, for writing.
Cell& Screen::at(int row, int column) { return cells_[cell_index(rows_, columns_, row, column)]; }

// Stores one code at the cursor, taking a pending wrap first.
void Screen::put_char(std::uint8_t code) {
  if (column_ == columns_ + 1) line_end();
  at(row_, column_) = Cell{code, kNormalAttribute};
  ++column_;
  ++change_count_;
}

// Stores a text row piece by row piece; the same cells and cursor as put_char byte by byte.
void Screen::put_text(std::string_view text) {
  while (!text.empty()) {
    if (column_ == columns_ + 1) line_end();
    std::size_t room = static_cast<std::size_t>(columns_ - column_ + 1);
    std::size_t piece = std::min(room, text.size());
    Cell* first = &at(row_, column_);
    for (std::size_t i = 0; i < piece; ++i)
      first[i] = Cell{static_cast<std::uint8_t>(text[i]), kNormalAttribute};
    column_ += static_cast<int>(piece);
    text.remove_prefix(piece);
    ++change_count_;
  }
}

// The line end from the bottom row of the text window, or from the key line row: the window
// scrolls and the cursor stays on (or comes back to) its bottom row.
void Screen::line_end_at_bottom() {
  scroll_text_window();
  row_ = rows_ - 1;
}

// Moves rows 2 to rows-1 up by one and blanks rows-1; the key line stays.
void Screen::scroll_text_window() {
  auto row_start = [this](int row) { return cells_.begin() + (row - 1) * columns_; };
  std::copy(row_start(2), row_start(rows_), row_start(1));
  std::fill(row_start(rows_ - 1), row_start(rows_), kBlank);
  ++scroll_count_;
  ++change_count_;
}

// Blanks the text window, redraws the last row and homes the cursor.
void Screen::clear_screen() {
  std::fill(cells_.begin(), cells_.end() - columns_, kBlank);
  if (key_line_on_) {
    draw_key_line();
  } else {
    std::fill(cells_.end() - columns_, cells_.end(), kBlank);
  }
  row_ = 1;
  column_ = 1;
  ++change_count_;
}

// Draws as many function key labels as fit on the last row, blanks after them.
void Screen::draw_key_line() {
  std::fill(cells_.end() - columns_, cells_.end(), kBlank);
  int labels = std::min(kKeyLabelCount, columns_ / kKeyLabelWidth);
  for (int key = 1; key <= labels; ++key) {
    std::string label = key_label(key);
    for (int i = 0; i < kKeyLabelWidth; ++i)
      at(rows_, (key - 1) * kKeyLabelWidth + 1 + i) =
          Cell{static_cast<std::uint8_t>(label[i]), kNormalAttribute};
  }
  ++change_count_;
}

// Sets the cursor anywhere on the screen, the pending-wrap column included.
void Screen::place_cursor(int row, int column) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_ + 1)
    throw std::out_of_range("no such cursor position");
  row_ = row;
  column_ = column;
  ++change_count_;
}

// Ctrl-T: the key line on or off, the last row redrawn either way.
void Screen::toggle_key_line() {
  if (key_line_on_) {
    key_line_off();
  } else {
    key_line_on_ = true;
    draw_key_line();
  }
}

// Switches the key line off, blanking the last row only if the labels were there.
void Screen::key_line_off() {
  if (!key_line_on_) return;
  key_line_on_ = false;
  std::fill(cells_.end() - columns_, cells_.end(), kBlank);
  ++change_count_;
}

// Shows the cursor in the given shape at its position.
void Screen::show_cursor(CursorShape shape) {
  cursor_visible_ = true;
  cursor_shape_ = shape;
  ++change_count_;
}

// Hides the cursor; its shape is kept.
void Screen::hide_cursor() {
  cursor_visible_ = false;
  ++change_count_;
}

// An item goes to the next row first when it does not fit in the rest of this one,
// unless it already starts at column 1; then its bytes.
void write_item(TextOutput& out, std::string_view text) {
  int remaining = out.columns() - (out.column() - 1);
  if (text.size() > static_cast<std::size_t>(std::max(remaining, 0)) && out.column() != 1) out.line_end();
  write_raw(out, text);
}

// A text under the fit test, with no line end.
void write_text(TextOutput& out, std::string_view text) { write_item(out, text); }

// A text under the fit test, then a line end.
void write_line(TextOutput& out, std::string_view text) {
  write_item(out, text);
  out.line_end();
}

// The bytes alone, as a prompt is written.
void write_raw(TextOutput& out, std::string_view text) { out.put_text(text); }

// Blanks up to the column (taken modulo the width), on the next row if already past it.
void tab_to(TextOutput& out, int column) {
  int target = std::max(column - 1, 0) % out.columns();
  int current = out.column() - 1;
  if (target < current) {
    out.line_end();
    current = 0;
  }
  out.put_text(std::string(static_cast<std::size_t>(target - current), ' '));
}

}  // namespace codemend
