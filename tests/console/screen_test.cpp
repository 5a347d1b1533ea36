/*
 * Drives the screen through its public calls and reads back the cursor, cells, row texts and
 * scroll count. Rows and columns count from 1, and a column one past the width means that a full
 * row is waiting to wrap. Rows 1 to 24 scroll as a text window while row 25 stays put and can
 * carry the key line. The same write and tab functions also run on a recording output, which shows
 * that they need only a column, a width, bytes and line ends.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "runtime/run_time_error.h"
#include "support/screen_rows.h"

namespace codemend {
namespace {

using testing::fill_rows_with_letters;
using testing::padded;
using testing::row_text;

// On an 80-column screen the column may be 81, the pending-wrap position after a full row; no cell
// exists there.
struct Position {
  int row;
  int column;
};

// Checks the cursor position.
void expect_cursor(const Screen& screen, Position expected) {
  EXPECT_EQ(screen.row(), expected.row);
  EXPECT_EQ(screen.column(), expected.column);
}

TEST(Screen, StartsBlankInTheNormalAttributeWithTheCursorHomeAndHidden) {
  Screen screen(25, 80);
  EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 7}));
  EXPECT_EQ(screen.cell(25, 80), (Cell{' ', 7}));
  expect_cursor(screen, {1, 1});
  EXPECT_FALSE(screen.cursor_visible());
  EXPECT_FALSE(screen.key_line_on());
}

TEST(Screen, FullRowLeavesPendingWrapAndOneLineEndMovesOneRow) {
  Screen screen(25, 80);
  write_text(screen, std::string(80, 'x'));
  // The 80th byte leaves the cursor on row 1. Had it wrapped at once, the line end below would
  // move a second row and leave row 2 empty.
  expect_cursor(screen, {1, 81});
  screen.line_end();
  expect_cursor(screen, {2, 1});
  write_text(screen, "y");
  EXPECT_EQ(row_text(screen, 2), padded("y"));

  // A character at the pending-wrap position goes to the next row first.
  write_raw(screen, std::string(79, 'z'));
  // The "y" left the cursor at column 2, so 79 more bytes fill columns 2 to 80 exactly.
  expect_cursor(screen, {2, 81});
  screen.put_char('w');
  expect_cursor(screen, {3, 2});
  EXPECT_EQ(screen.cell(3, 1).code, 'w');
}

TEST(Screen, FitTestMovesAnItemThatDoesNotFitToTheNextRow) {
  struct Case {
    const char* name;
    Position start;
    std::size_t length;
    bool with_line_end;
    Position first_byte;
    Position after;
  };
  // From column 32, 80 - 32 + 1 = 49 columns are left, so 49 bytes stay on row 8 and 50 move to
  // row 9. An item longer than a whole row gains nothing by moving from column 1: 100 bytes fill
  // row 3 and put 20 on row 4, ending at column 21.
  const Case cases[] = {
      {"49 bytes fill row 8", {8, 32}, 49, false, {8, 32}, {8, 81}},
      {"50 bytes start row 9", {8, 32}, 50, false, {9, 1}, {9, 51}},
      {"50-byte line", {8, 32}, 50, true, {9, 1}, {10, 1}},
      {"49-byte line", {8, 32}, 49, true, {8, 32}, {9, 1}},
      {"long item from column 1 wraps in place", {3, 1}, 100, false, {3, 1}, {4, 21}},
      {"at pending wrap any item moves", {3, 81}, 1, false, {4, 1}, {4, 2}},
      {"empty text at pending wrap stays", {3, 81}, 0, false, {3, 81}, {3, 81}},
      {"empty line at pending wrap", {3, 81}, 0, true, {3, 81}, {4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen(25, 80);
    // place_cursor takes column 81, so a case can start at the pending wrap; move_cursor refuses
    // that column.
    screen.place_cursor(c.start.row, c.start.column);
    std::string text(c.length, '#');
    // The distinct first byte shows where the item began, which the final cursor alone would not
    // prove.
    if (!text.empty()) text.front() = '<';
    if (c.with_line_end) {
      write_line(screen, text);
    } else {
      write_text(screen, text);
    }
    expect_cursor(screen, c.after);
    if (!text.empty()) { EXPECT_EQ(screen.cell(c.first_byte.row, c.first_byte.column).code, '<'); }
    EXPECT_EQ(screen.scroll_count(), 0u);
  }
}

TEST(Screen, LongLineAtTheBottomScrollsTheTextWindowOnlyTwice) {
  Screen screen(25, 80);
  fill_rows_with_letters(screen);
  screen.place_cursor(24, 1);
  std::string text = std::string(80, 'p') + std::string(20, 'q');
  write_line(screen, text);

  // The first scroll comes when the 81st byte needs a row below 24, the second from the line end.
  // The old row 3, all 'C', therefore ends on row 1, the 'p' row on 22 and the 'q' row on 23.
  EXPECT_EQ(screen.scroll_count(), 2u);
  expect_cursor(screen, {24, 1});
  EXPECT_EQ(row_text(screen, 1), std::string(80, 'C'));
  EXPECT_EQ(row_text(screen, 21), std::string(80, 'W'));
  EXPECT_EQ(row_text(screen, 22), std::string(80, 'p'));
  EXPECT_EQ(row_text(screen, 23), padded(std::string(20, 'q')));
  EXPECT_EQ(row_text(screen, 24), padded(""));
  EXPECT_EQ(row_text(screen, 25), std::string(80, 'Y'));
}

TEST(Screen, LineEndFromTheLastRowScrollsAndReturnsToTheTextWindow) {
  Screen screen(25, 80);
  fill_rows_with_letters(screen);
  screen.move_cursor(25, 1);
  write_raw(screen, "key row");
  screen.line_end();
  // Row 25 is outside the window, so the line end scrolls rows 1 to 24 once and puts the cursor on
  // the freed row 24 instead of moving below the screen.
  expect_cursor(screen, {24, 1});
  EXPECT_EQ(screen.scroll_count(), 1u);
  EXPECT_EQ(row_text(screen, 23), std::string(80, 'X'));
  EXPECT_EQ(row_text(screen, 24), padded(""));
  EXPECT_EQ(row_text(screen, 25), "key row" + std::string(73, 'Y'));
}

TEST(Screen, TabToWritesBlanksUpToTheColumn) {
  struct Case {
    int column_argument;
    int start_column;
    Position after;
    int blanks_from;  // first blanked column of the row reached, 0 for none
  };
  // An argument above the width is reduced by it, so 90 acts as 10 and 81 as 1, while 80 stays 80.
  // Zero and negative arguments act as 1. When the cursor is already past the target, as from
  // column 11 to 10, the tab goes to the next row and blanks columns 1 to 9 there.
  const Case cases[] = {
      {10, 1, {5, 10}, 1},  {10, 10, {5, 10}, 0}, {10, 11, {6, 10}, 1},
      {10, 81, {6, 10}, 1}, {0, 5, {6, 1}, 0},    {-7, 1, {5, 1}, 0},
      {90, 1, {5, 10}, 1},  {81, 1, {5, 1}, 0},   {80, 5, {5, 80}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "tab_to(" << c.column_argument << ") from column " << c.start_column);
    Screen screen(25, 80);
    // Letters in every cell make a written blank differ from a cell that was only passed over.
    fill_rows_with_letters(screen);
    screen.place_cursor(5, c.start_column);
    tab_to(screen, c.column_argument);
    expect_cursor(screen, c.after);
    std::string row = row_text(screen, c.after.row);
    char letter = static_cast<char>('A' + c.after.row - 1);
    for (int column = 1; column <= 80; ++column) {
      // The target column itself keeps its letter, because the cursor stops on it without writing.
      bool blanked = c.blanks_from != 0 && column >= c.blanks_from && column < c.after.column;
      EXPECT_EQ(row[column - 1], blanked ? ' ' : letter) << "column " << column;
    }
  }
}

TEST(Screen, MoveCursorRefusesPositionsOutsideTheUsableScreen) {
  struct Case {
    int row;
    int column;
    bool key_line;
    bool allowed;
  };
  // Row 25 is allowed only while the key line is off; with it on, row 24 is the last usable row.
  const Case cases[] = {
      {25, 10, false, true},    {25, 10, true, false}, {24, 80, true, true},    {1, 1, false, true},
      {0, 10, false, false},    {5, 0, false, false},  {5, 81, false, false},   {26, 1, false, false},
      {-1, 10, false, false},   {5, -1, false, false}, {256, 10, false, false}, {5, 256, false, false},
      {5, 65535, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.row << ", " << c.column << ") key line " << c.key_line);
    Screen screen(25, 80);
    if (c.key_line) screen.toggle_key_line();
    // A start away from home lets the check after a refusal show that the cursor did not move.
    screen.place_cursor(3, 4);
    if (c.allowed) {
      screen.move_cursor(c.row, c.column);
      expect_cursor(screen, {c.row, c.column});
    } else {
      try {
        screen.move_cursor(c.row, c.column);
        ADD_FAILURE() << "no error raised";
      } catch (const RunTimeError& error) { EXPECT_EQ(error.number(), kIllegalFunctionCall); }
      expect_cursor(screen, {3, 4});
    }
  }
}

TEST(Screen, KeyLineLabelsOnTheLastRow) {
  const std::string labels80 =
      "1       2       3       4       5       6       7       8       9       10      ";
  Screen screen(25, 80);
  fill_rows_with_letters(screen);
  screen.toggle_key_line();
  // Each label takes 8 columns, so ten fill 80 columns and five fill the 40 of the narrow screen.
  EXPECT_EQ(row_text(screen, 25), labels80);
  EXPECT_EQ(row_text(screen, 24), std::string(80, 'X'));

  // With the key line on, clearing blanks rows 1 to 24 and the labels remain on row 25.
  screen.clear_screen();
  EXPECT_EQ(row_text(screen, 25), labels80);
  EXPECT_EQ(row_text(screen, 1), padded(""));
  EXPECT_EQ(row_text(screen, 24), padded(""));
  expect_cursor(screen, {1, 1});

  screen.toggle_key_line();
  EXPECT_FALSE(screen.key_line_on());
  EXPECT_EQ(row_text(screen, 25), padded(""));

  Screen narrow(25, 40);
  narrow.toggle_key_line();
  EXPECT_EQ(row_text(narrow, 25), "1       2       3       4       5       ");
}

TEST(Screen, KeyLineOffLeavesTheLastRowAloneWhenItWasOff) {
  Screen screen(25, 80);
  screen.move_cursor(25, 1);
  write_raw(screen, "mine");
  // Switching off a key line that is not shown must not erase the program's own text on row 25.
  // The clear that follows does erase it, since no key line holds the row.
  screen.key_line_off();
  EXPECT_EQ(row_text(screen, 25), padded("mine"));
  screen.clear_screen();
  EXPECT_EQ(row_text(screen, 25), padded(""));
}

TEST(Screen, RowTextStoredInOneStepMatchesByteByByte) {
  // The one-step store must leave exactly the cells, cursor and scrolls of put_char.
  std::mt19937 random(7);
  // The generator's fixed seed repeats the same 300 trials on every run, so a failure can be
  // reproduced.
  for (int trial = 0; trial < 300; ++trial) {
    Screen fast(25, 80), slow(25, 80);
    int row = 1 + static_cast<int>(random() % 25);
    // The range 1 to 81 includes the pending wrap, and the rows include 25, outside the scrolling
    // window.
    int column = 1 + static_cast<int>(random() % 81);
    fast.place_cursor(row, column);
    slow.place_cursor(row, column);
    // Up to 299 bytes can span several rows and force scrolls, and their values cover the whole
    // byte range, control codes included.
    std::string text(random() % 300, '\0');
    for (char& byte : text) byte = static_cast<char>(random() % 256);
    fast.put_text(text);
    for (char byte : text) slow.put_char(static_cast<std::uint8_t>(byte));
    ASSERT_EQ(fast.row(), slow.row());
    ASSERT_EQ(fast.column(), slow.column());
    ASSERT_EQ(fast.scroll_count(), slow.scroll_count());
    for (int r = 1; r <= 25; ++r) ASSERT_EQ(row_text(fast, r), row_text(slow, r)) << "row " << r;
  }
}

// A redirected output: counts its column and records bytes, a line end as CR LF.
class RecordingOutput : public TextOutput {
 public:
  void put_char(std::uint8_t code) override {
    bytes += static_cast<char>(code);
    // The column keeps counting past 80, since this output never wraps by itself; line ends come
    // only from the callers.
    ++column_;
  }
  void line_end() override {
    bytes += "\r\n";
    column_ = 1;
  }
  int column() const override { return column_; }
  int columns() const override { return 80; }
  std::string bytes;

 private:
  int column_ = 1;
};

TEST(TextOutput, FitTestAndTabWorkOnAnyOutputByItsColumn) {
  RecordingOutput out;
  // After 75 bytes the column is 76, so the six digits do not fit and a line end goes out first.
  // They leave the column at 7, and the tab to 10 adds three blanks. The empty line adds just its
  // line end and the empty text nothing.
  write_raw(out, std::string(75, 'p'));
  write_text(out, "123456");  // 6 bytes, 5 columns left
  tab_to(out, 10);
  write_line(out, "");
  write_text(out, "");
  EXPECT_EQ(out.bytes, std::string(75, 'p') + "\r\n123456   \r\n");
  EXPECT_EQ(out.column(), 1);
}

TEST(Screen, ChangeCountGrowsWithEveryVisibleChange) {
  Screen screen(25, 80);
  // The count is read again before each step, so every change has to raise it by itself; the size
  // of the increase is left open.
  auto before = screen.change_count();
  screen.put_char('a');
  EXPECT_GT(screen.change_count(), before);
  before = screen.change_count();
  screen.show_cursor(CursorShape::kLowerHalfBlock);
  EXPECT_GT(screen.change_count(), before);
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_shape(), CursorShape::kLowerHalfBlock);
  before = screen.change_count();
  screen.hide_cursor();
  EXPECT_GT(screen.change_count(), before);
  before = screen.change_count();
  screen.toggle_key_line();
  EXPECT_GT(screen.change_count(), before);
}

}  // namespace
}  // namespace codemend
