// Where the console's output goes: the screen model shown on a display, or the bytes of a
// redirected standard output. Then the display as a pure function: from the frame last
// drawn and the screen model now, the bytes that turn the one into the other on a terminal.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace codemend {

// Where the screen model is shown.
class Display {
 public:
  virtual ~Display() = default;
  virtual void draw(const Screen& screen) = 0;  // sends what changed since the last draw
  virtual void redraw_all() = 0;                // the next draw sends everything
  virtual void beep() = 0;
  virtual void restore() = 0;  // cursor and modes as they were found
};

// Where the bytes of standard output go when it is not the console.
class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  // Writes all of `bytes`, as far as the output takes them.
  virtual void write(std::string_view bytes) = 0;
};

// The terminal's control strings, found once at start (terminfo, or plain ANSI).
struct TerminalStrings {
  std::function<std::string(int row, int column)> cursor_address;  // 0-based
  std::function<std::string(int shape)> cursor_style;              // DECSCUSR style; may be empty
  std::string clear;                                               // blank the whole terminal
  std::string normal_attributes;
  std::string hide_cursor;
  std::string show_cursor;
  std::string start_cursor_style;   // the cursor style the terminal had
  std::string very_visible_cursor;  // when there is no style control: the insert-mode cursor
  std::string margins_off;          // auto margins off and back on, for the bottom-right cell
  std::string margins_on;
  bool wrap_glitch = true;  // the cursor waits after the last column instead of wrapping
  bool utf8 = true;         // glyphs as UTF-8, else "?" for every code outside 32..126
};

// What the terminal shows now, as far as the program has drawn it.
struct Frame {
  bool drawn = false;  // false until the first draw, and after anything that spoils it
  int rows = 0;
  int columns = 0;
  std::vector<Cell> cells;
  int cursor_row = 0;  // 1-based, as shown (never the pending-wrap column)
  int cursor_column = 0;
  bool cursor_visible = true;
  CursorShape cursor_shape = CursorShape::kStart;
};

// The bytes that make the terminal of `rows` by `columns` show `screen`, clipped to that
// size; `last` becomes the frame drawn.
std::string render(Frame& last, const Screen& screen, int rows, int columns, const TerminalStrings& strings);

// The text of one cell as the terminal shows it.
void append_glyph(std::string& out, std::uint8_t code, bool utf8);

}  // namespace codemend
