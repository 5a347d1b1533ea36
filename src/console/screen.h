// The PC text screen as a pure model: cells, cursor, pending wrap, text window and key line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/run_time_error.h"

namespace codemend {

constexpr std::uint8_t kNormalAttribute = 7;  // light grey on black

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = kNormalAttribute;
  bool operator==(const Cell&) const = default;
};

// The size of the model: no row or column past 255 can be addressed, so a larger terminal
// gets no more; a text window needs one row above the key line, and one column.
struct ScreenSize {
  int rows;
  int columns;
};
constexpr int kMaxScreenSide = 255;
ScreenSize bounded_screen_size(int rows, int columns);

enum class CursorShape { kStart, kUnderline, kLowerHalfBlock };

// Where text goes: the screen itself, or a redirected standard output that counts its column.
// The fit test, tab_to and line ends work the same on both.
class TextOutput {
 public:
  virtual ~TextOutput() = default;
  virtual void put_char(std::uint8_t code) = 0;
  // The bytes of a text in order, as put_char would take them; an output may store them faster.
  virtual void put_text(std::string_view text);
  virtual void line_end() = 0;
  virtual int column() const = 0;   // 1-based; columns() + 1 at the pending-wrap position
  virtual int columns() const = 0;  // the screen width
};

class Screen : public TextOutput {
 public:
  // A screen of the size the terminal reports, bounded as bounded_screen_size says.
  Screen(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const override { return columns_; }
  int row() const { return row_; }
  int column() const override { return column_; }
  const Cell& cell(int row, int column) const;  // 1-based
  // The cells of a 1-based row, columns() of them from column 1.
  const Cell* row_cells(int row) const { return &cell(row, 1); }

  void put_char(std::uint8_t code) override;
  void put_text(std::string_view text) override;
  // Column 1 of the next row, scrolling the text window at its bottom; from the key line row
  // the cursor goes back into the text window.
  void line_end() override {
    column_ = 1;
    ++change_count_;
    if (row_ < rows_ - 1) [[likely]] {
      ++row_;
    } else {
      line_end_at_bottom();
    }
  }
  void clear_screen();
  // Raises 5 "Illegal function call" for a position the program may not use.
  void move_cursor(int row, int column, ErrorSite where = ErrorSite::here()) {
    check_cursor_position(row, column, where);
    row_ = row;
    column_ = column;
    ++change_count_;
  }
  // Raises 5 "Illegal function call" where move_cursor would, without moving the cursor: rows of
  // the text window (the last row only while the key line is off) and columns of the screen, so
  // never an argument past 255 (kMaxScreenSide).
  void check_cursor_position(int row, int column, ErrorSite where = ErrorSite::here()) const {
    int last_row = key_line_on_ ? rows_ - 1 : rows_;
    if (row < 1 || row > last_row || column < 1 || column > columns_)
      raise_error(kIllegalFunctionCall, where);
  }
  // write_item, then a line end, in one step: a text that fits in the rest of the row is stored
  // straight into its cells.
  void write_item_line(std::string_view text);
  // Places the cursor without the checks of move_cursor (the line editor's own moves).
  void place_cursor(int row, int column);

  bool key_line_on() const { return key_line_on_; }
  void toggle_key_line();
  void key_line_off();

  bool cursor_visible() const { return cursor_visible_; }
  CursorShape cursor_shape() const { return cursor_shape_; }
  void show_cursor(CursorShape shape);
  void hide_cursor();

  // Counts scrolls of the text window, so a caller anchored to a row can follow it.
  std::uint64_t scroll_count() const { return scroll_count_; }
  // Grows with every change to cells, cursor or key line, so a display knows whether to draw.
  std::uint64_t change_count() const { return change_count_; }

 private:
  explicit Screen(ScreenSize size);
  void line_end_at_bottom();
  void scroll_text_window();
  void draw_key_line();
  Cell& at(int row, int column);

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  int row_ = 1;
  int column_ = 1;
  bool key_line_on_ = false;
  bool cursor_visible_ = false;
  CursorShape cursor_shape_ = CursorShape::kStart;
  std::uint64_t scroll_count_ = 0;
  std::uint64_t change_count_ = 0;
};

// The writing operations over any output, with the fit test where it applies.
void write_text(TextOutput& out, std::string_view text);  // fit test, no line end
void write_line(TextOutput& out, std::string_view text);  // fit test, then a line end
void write_item(TextOutput& out, std::string_view text);  // the fit test, then the bytes
void write_raw(TextOutput& out, std::string_view text);   // the bytes alone, no fit test
void tab_to(TextOutput& out, int column);

// The codes of four or eight cells as they lie in memory, code and attribute byte by byte.
using CodeBytes4 = std::uint8_t __attribute__((vector_size(4)));
using CodeBytes8 = std::uint8_t __attribute__((vector_size(8)));
using CodeBytes16 = std::uint8_t __attribute__((vector_size(16)));

// Stores `count` bytes from `codes` as cells of the normal attribute, four or eight at a time:
// each code byte interleaved with an attribute byte in one move.
template <std::size_t count>
void store_cell_group(Cell* cells, const char* codes) {
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, code) == 0 && offsetof(Cell, attribute) == 1);
  constexpr std::uint8_t a = kNormalAttribute;
  if constexpr (count == 4) {
    CodeBytes4 group;
    std::memcpy(&group, codes, count);
    CodeBytes8 cell_bytes = __builtin_shufflevector(group, CodeBytes4{a, a, a, a}, 0, 4, 1, 5, 2, 6, 3, 7);
    std::memcpy(static_cast<void*>(cells), &cell_bytes, sizeof cell_bytes);
  } else {
    static_assert(count == 8);
    CodeBytes8 group;
    std::memcpy(&group, codes, count);
    CodeBytes16 cell_bytes = __builtin_shufflevector(group, CodeBytes8{a, a, a, a, a, a, a, a}, 0, 8, 1, 9, 2,
                                                     10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15);
    std::memcpy(static_cast<void*>(cells), &cell_bytes, sizeof cell_bytes);
  }
}

// Stores the bytes of a text as cells of the normal attribute: in groups of eight (or four) from
// the start, and a last group that ends with the text and may overlap the one before it.
inline void store_cells(Cell* cells, std::string_view text) {
  std::size_t count = text.size();
  if (count < 4) {
    for (std::size_t i = 0; i < count; ++i)
      cells[i] = Cell{static_cast<std::uint8_t>(text[i]), kNormalAttribute};
  } else if (count < 8) {
    store_cell_group<4>(cells, text.data());
    store_cell_group<4>(cells + count - 4, text.data() + count - 4);
  } else {
    std::size_t at = 0;
    for (; at + 8 <= count; at += 8) store_cell_group<8>(cells + at, text.data() + at);
    if (at < count) store_cell_group<8>(cells + count - 8, text.data() + count - 8);
  }
}

inline void Screen::write_item_line(std::string_view text) {
  if (text.size() <= static_cast<std::size_t>(columns_ + 1 - column_)) [[likely]] {
    store_cells(cells_.data() + static_cast<std::ptrdiff_t>((row_ - 1) * columns_ + (column_ - 1)), text);
    column_ += static_cast<int>(text.size());
    ++change_count_;
  } else {
    write_item(*this, text);
  }
  Screen::line_end();
}

}  // namespace codemend
