/*
 * Plays scripted keys to edit_line on an in-memory Screen and checks the returned line and
 * position, the beeps, the screen rows and the cursor at each wait. A Fixture writes a prompt
 * first, and the entry starts where that leaves the cursor. Keys must be queued before edit() is
 * called, and a script has to finish with Enter, a break or the end of input, because ScriptedKeys
 * throws when the editor waits on an empty script. Keys queued with press each cause a recorded
 * wait, while typed-ahead keys after the first in a burst can be taken without one.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/line_editor_support.h"
#include "runtime/run_time_error.h"
#include "support/screen_rows.h"

namespace codemend {
namespace {

using testing::ctrl;
using testing::ext;
using testing::kEnter;
using testing::padded;
using testing::row_text;
using testing::ScriptedKeys;
using testing::typed;

// Several control keys used below share a code with these: ctrl('H') is 0x48 & 0x1F, which is 8,
// the same key as kBackspace, and ctrl('I') is 9, the same as kTab.
const Key kHome = ext(scan::kHome), kEnd = ext(scan::kEnd), kLeft = ext(scan::kLeft),
          kRight = ext(scan::kRight), kIns = ext(scan::kIns), kDel = ext(scan::kDel),
          kCtrlLeft = ext(scan::kCtrlLeft), kCtrlRight = ext(scan::kCtrlRight),
          kCtrlEnd = ext(scan::kCtrlEnd), kEsc = character_key(27), kBackspace = character_key(8),
          kTab = character_key(9);

// Holds a screen size in the random test, where row is the number of rows and column the number of
// columns.
struct Position {
  int row;
  int column;
};

// Joins two key scripts.
std::vector<Key> operator+(std::vector<Key> keys, const std::vector<Key>& more) {
  // The left operand is a copy, so the caller's vector stays as it was, and a chain of + keeps the
  // keys in the order they are written.
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// A 25 by 80 screen with a prompt written so that the entry starts at row 5, column 51.
struct Fixture {
  Screen screen{25, 80};
  // Keeps a reference to screen for recording the cursor, so a copied Fixture would go on
  // recording the original's screen.
  ScriptedKeys keys{screen};
  Fixture(int row = 5, std::size_t prompt_length = 50) {
    screen.place_cursor(row, 1);
    // The prompt starts in column 1, so its length sets the entry's column: 0 gives column 1, 50
    // gives column 51, and 80 fills the row and leaves the cursor at the pending wrap position.
    write_raw(screen, std::string(prompt_length, '>'));
  }
  LineEntry edit() { return edit_line(screen, keys); }
};

TEST(LineEditor, EditingKeys) {
  struct Case {
    const char* name;
    std::vector<Key> keys;  // Enter follows
    std::string line;
    // Offset into the line, counted from 0; it equals the line's length when the cursor is past
    // the last character.
    std::size_t position;
    int beeps = 0;
  };
  // The words start at offsets 0, 4 and 9 and the length is 14, so Ctrl-Left from the end stops at
  // 9 and then 4, and Ctrl-Right from the start stops at 4, 9 and 14.
  const std::string words = "one two  three";
  // Typing overwrites unless Ins has switched insert on. A Tab runs to the next multiple of 8:
  // from position 1 in overwrite it replaces seven characters, b to h, and leaves "ij". In "Left
  // turns insert off", X is inserted at 1, Left returns to 1 and ends insert mode, and Y then
  // replaces X. Code 130 in the word case counts as a separator, so the b after it starts a word
  // at offset 2.
  const Case cases[] = {
      {"Home then Enter", typed("abc") + std::vector{kHome}, "abc", 0},
      {"Backspace on an empty line", {kBackspace}, "", 0},
      {"Backspace at position 0 deletes there", typed("abc") + std::vector{kHome, kBackspace}, "bc", 0},
      {"Backspace in the middle", typed("abc") + std::vector{kLeft, kBackspace}, "ac", 1},
      {"Right at the end appends a blank", typed("ab") + std::vector{kRight}, "ab ", 3},
      {"Ins inserts", typed("abc") + std::vector{kHome, kRight, kIns} + typed("X"), "aXbc", 2},
      {"Left turns insert off",
       typed("abc") + std::vector{kHome, kRight, kIns} + typed("X") + std::vector{kLeft} + typed("Y"), "aYbc",
       2},
      {"Left at position 0 does nothing", typed("ab") + std::vector{kHome, kLeft}, "ab", 0},
      {"Del at the position", typed("abc") + std::vector{kHome, kDel}, "bc", 0},
      {"Del at the end does nothing", typed("abc") + std::vector{kDel}, "abc", 3},
      {"Esc erases the line", typed("abc") + std::vector{kEsc} + typed("x"), "x", 1},
      {"Ctrl-End erases to the end", typed("abcdef") + std::vector{kHome, kRight, kRight, kCtrlEnd}, "ab", 2},
      {"End", typed("abc") + std::vector{kHome, kEnd}, "abc", 3},
      {"Tab in overwrite replaces", typed("abcdefghij") + std::vector{kHome, kRight, kTab}, "a       ij", 8},
      {"Tab in insert inserts", typed("ab") + std::vector{kHome, kIns, kTab}, "        ab", 8},
      {"Tab from a multiple of 8 goes a whole stop", typed("12345678") + std::vector{kTab},
       "12345678        ", 16},
      {"control characters are typed", {ctrl('A'), ctrl('D'), ctrl('O'), ctrl('Z')}, "\x01\x04\x0f\x1a", 4},
      {"Ctrl-Left from the end", typed(words) + std::vector{kCtrlLeft}, words, 9},
      {"Ctrl-Left twice", typed(words) + std::vector{kCtrlLeft, kCtrlLeft}, words, 4},
      {"Ctrl-Left from inside a word", typed(words) + std::vector{kCtrlLeft, kRight, kRight, kCtrlLeft},
       words, 9},
      {"Ctrl-Left to position 0", typed("  ab") + std::vector{kCtrlLeft, kCtrlLeft}, "  ab", 0},
      {"Ctrl-Right from the start", typed(words) + std::vector{kHome, kCtrlRight}, words, 4},
      {"Ctrl-Right over two separators", typed(words) + std::vector{kHome, kCtrlRight, kCtrlRight}, words, 9},
      {"Ctrl-Right to the end", typed(words) + std::vector{kHome, kCtrlRight, kCtrlRight, kCtrlRight}, words,
       14},
      {"words are ASCII letters and digits", typed("a\202b c") + std::vector{kCtrlLeft, kCtrlLeft},
       "a\202b c", 2},
      // The control-key equivalents.
      {"Ctrl-K and Ctrl-N",
       typed("abc") + std::vector{ctrl('K')} + typed("X") + std::vector{ctrl('N')} + typed("Y"), "XbcY", 4},
      {"Ctrl-] and Ctrl-backslash",
       typed("abc") + std::vector{character_key(29), character_key(29), character_key(28)} + typed("X"),
       "abX", 3},
      {"Ctrl-backslash appends", typed("a") + std::vector{character_key(28)}, "a ", 2},
      {"Ctrl-B and Ctrl-F", typed(words) + std::vector{ctrl('B'), ctrl('B'), ctrl('F')}, words, 9},
      {"Ctrl-U", typed("abc") + std::vector{ctrl('U')}, "", 0},
      {"Ctrl-E", typed("abc") + std::vector{kHome, ctrl('E')}, "", 0},
      {"Ctrl-R", typed("abc") + std::vector{kHome, ctrl('R')} + typed("X"), "Xabc", 1},
      {"Ctrl-H", typed("abc") + std::vector{ctrl('H')}, "ab", 2},
      {"Ctrl-I", typed("a") + std::vector{ctrl('I')}, "a       ", 8},
      {"Ctrl-J turns insert off", typed("ab") + std::vector{kHome, kIns, ctrl('J')} + typed("X"), "Xb", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // press makes each key arrive after its own wait, so the grouping of typed-ahead keys plays no
    // part in these results.
    f.keys.press(c.keys).press({kEnter});
    LineEntry entry = f.edit();
    EXPECT_EQ(entry.line, c.line);
    EXPECT_EQ(entry.position, c.position);
    EXPECT_FALSE(entry.broke);
    EXPECT_EQ(f.keys.beeps, c.beeps);
  }
}

// A refused key beeps and an ignored one is silent, but neither may have another effect. Being a
// character key does not decide it: codes 224, 240 and 253 are ignored, while EditingKeys types
// 130 as text.
TEST(LineEditor, RefusedAndIgnoredKeysLeaveLineAndInsertModeAlone) {
  struct Case {
    const char* name;
    Key key;
    int beeps;
  };
  const Case cases[] = {
      {"Up", ext(scan::kUp), 1},
      {"Down", ext(scan::kDown), 1},
      {"PgUp", ext(scan::kPgUp), 1},
      {"PgDn", ext(scan::kPgDn), 1},
      {"Ctrl-Home", ext(scan::kCtrlHome), 1},
      {"Ctrl-PgUp", ext(scan::kCtrlPgUp), 1},
      {"Ctrl-PgDn", ext(scan::kCtrlPgDn), 1},
      {"Shift-Tab", ext(scan::kShiftTab), 1},
      {"Ctrl-2", ext(scan::kCtrl2), 1},
      {"Ctrl-PrtSc", ext(scan::kCtrlPrtSc), 1},
      {"Ctrl-G", ctrl('G'), 1},
      {"Ctrl-L", ctrl('L'), 1},
      {"Ctrl-^", character_key(30), 1},
      {"Ctrl-_", character_key(31), 1},
      {"Alt-Q", ext(16), 1},
      {"Alt-P", ext(25), 1},
      {"Alt-A", ext(30), 1},
      {"Alt-L", ext(38), 1},
      {"Alt-Z", ext(44), 1},
      {"Alt-M", ext(50), 1},
      {"Alt-1", ext(scan::kAlt1), 1},
      {"Alt-=", ext(scan::kAltEquals), 1},
      {"Alt--", ext(scan::kAltMinus), 1},
      {"Shift-F1", ext(scan::kShiftF1), 1},
      {"Ctrl-F5", ext(98), 1},
      {"Alt-F10", ext(113), 1},
      {"Shift-F11", ext(scan::kShiftF11), 1},
      {"Alt-F12", ext(scan::kAltF12), 1},
      {"F1", ext(scan::kF1), 0},
      {"F10", ext(scan::kF10), 0},
      {"F11", ext(scan::kF11), 0},
      {"F12", ext(scan::kF12), 0},
      {"character 253", character_key(253), 0},
      {"character 224", character_key(224), 0},
      {"character 240", character_key(240), 0},
      {"keypad 5", ext(76), 0},
      {"Alt-Esc", ext(1), 0},
      {"Alt-Backspace", ext(14), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The X after the key under test exposes side effects. With insert still on at position 0 the
    // result is "Xab"; had the key ended insert mode it would be "Xb", and had it moved right,
    // "aXb".
    f.keys.press(typed("ab") + std::vector{kHome, kIns, c.key} + typed("X") + std::vector{kEnter});
    EXPECT_EQ(f.edit().line, "Xab");
    EXPECT_EQ(f.keys.beeps, c.beeps);
  }
}

TEST(LineEditor, EnterWritesTheLineEndFromTheCursorsRow) {
  Fixture f;
  // Home puts the cursor on the a before Enter, so this also shows that the line end neither cuts
  // nor overwrites the text to the right of the cursor.
  f.keys.press(typed("abc") + std::vector{kHome, kEnter});
  f.edit();
  EXPECT_EQ(row_text(f.screen, 5), padded(std::string(50, '>') + "abc"));
  EXPECT_EQ(f.screen.row(), 6);
  EXPECT_EQ(f.screen.column(), 1);
  EXPECT_FALSE(f.screen.cursor_visible());
}

TEST(LineEditor, EchoBlanksFreedCellsAndRedrawsShiftedText) {
  Fixture g;
  // The line goes from "abcd" to "Xabcd" and then, after End and two Backspaces, to "Xab".
  g.keys.press(typed("abcd") + std::vector{kHome, kIns} + typed("X") +
               std::vector{kEnd, kBackspace, kBackspace, kEnter});
  g.edit();
  // padded expects blanks in the rest of the row, so the cells that held c and d must be cleared
  // and not merely left behind the cursor.
  EXPECT_EQ(row_text(g.screen, 5), padded(std::string(50, '>') + "Xab"));

  Fixture esc;
  esc.keys.press(typed("abc") + std::vector{kEsc, kEnter});
  esc.edit();
  EXPECT_EQ(row_text(esc.screen, 5), padded(std::string(50, '>')));
  // The last wait is the one that receives Enter, so it shows where Esc left the cursor before the
  // line end moved it.
  const auto& last_wait = esc.keys.waits.back();
  EXPECT_EQ(last_wait.row, 5);
  EXPECT_EQ(last_wait.column, 51);
}

TEST(LineEditor, LineLengthLimitBeepsAndKeepsTheLine) {
  Fixture f(5, 0);
  // The line now holds 255 characters, and y would be the 256th: it is refused with the first of
  // the two beeps.
  f.keys.press(std::string(255, 'x')).press("y");
  f.keys.press({kRight});            // appending a blank is over the limit too
  f.keys.press({kHome}).press("z");  // overwriting stays within it
  f.keys.press({kEnter});
  LineEntry entry = f.edit();
  // z replaced the first x, so the length is still 255.
  EXPECT_EQ(entry.line, "z" + std::string(254, 'x'));
  EXPECT_EQ(f.keys.beeps, 2);
}

TEST(LineEditor, EntryWrapsAtTheRightEdge) {
  // The prompt ends at column 50: 30 characters fill the row, the 31st starts the next.
  Fixture f;
  f.keys.press(std::string(31, 'a')).press({kEnter});
  f.edit();
  EXPECT_EQ(row_text(f.screen, 5), std::string(50, '>') + std::string(30, 'a'));
  EXPECT_EQ(row_text(f.screen, 6), padded("a"));
  // The 31st character sits in column 1 of row 6, so the wait for Enter is in column 2.
  EXPECT_EQ(f.keys.waits.back().row, 6);
  EXPECT_EQ(f.keys.waits.back().column, 2);

  // With exactly 30 the cursor waits on the next row, so Enter leaves that row empty.
  Fixture g;
  g.keys.press(std::string(30, 'a')).press({kEnter});
  g.edit();
  EXPECT_EQ(g.keys.waits.back().row, 6);
  EXPECT_EQ(g.keys.waits.back().column, 1);
  EXPECT_EQ(row_text(g.screen, 6), padded(""));
  // The line end goes out from row 6, where the cursor was waiting, and not from row 5, where the
  // text ends.
  EXPECT_EQ(g.screen.row(), 7);
  EXPECT_EQ(g.screen.column(), 1);
}

TEST(LineEditor, CursorNeverWaitsAtThePendingWrapPosition) {
  Fixture f(24, 70);
  // Ten characters fit in columns 71 to 80. After the tenth the cursor has to wait in column 1 of
  // a fresh row, not in column 81, and the later keys bring it back near such edges by moving,
  // deleting and retyping.
  f.keys.press(std::string(25, 'k')).press({kHome, kEnd, kLeft, kRight, kBackspace}).press("k");
  f.keys.press(std::string(3, 'm')).press({kEnter});
  f.edit();
  for (const auto& wait : f.keys.waits) {
    EXPECT_LE(wait.column, 80);
    // Row 25 is outside the scrolling text window, so an entry that started on row 24 has to
    // scroll and may not run down into it.
    EXPECT_LE(wait.row, 24);
    EXPECT_GE(wait.row, 1);
  }
}

TEST(LineEditor, EntryPastTheBottomScrollsTheTextWindowAndFollowsIt) {
  Fixture f(24, 70);  // the entry starts at row 24, column 71
  // With the key line on, row 25 has visible content, so a scroll or redraw that touched it would
  // show up in the check of that row.
  f.screen.toggle_key_line();
  f.keys.press("abcdefghijklmno");         // 10 on the first row, 5 on a new one
  f.keys.press({kHome, kIns}).press("Z");  // redraw across the scrolled rows
  f.keys.press({kEnter});
  LineEntry entry = f.edit();
  EXPECT_EQ(entry.line, "Zabcdefghijklmno");
  // Only the first wrap scrolls. Inserting Z makes 16 characters, 10 on row 23 and 6 on row 24,
  // which still fit in the rows already opened, and the line end from row 23 has row 24 to go to.
  EXPECT_EQ(f.screen.scroll_count(), 1u);
  EXPECT_EQ(row_text(f.screen, 23), std::string(70, '>') + "Zabcdefghi");
  EXPECT_EQ(row_text(f.screen, 24), padded("jklmno"));
  EXPECT_EQ(row_text(f.screen, 25).substr(0, 8), "1       ");
  EXPECT_EQ(f.keys.waits.back().row, 23);  // Home on the first row of the entry
  // Enter on the entry's first row: the line end goes to the row after it.
  EXPECT_EQ(f.screen.row(), 24);
  // The cursor ends in column 1 of the row that still holds "jklmno": the line end neither skips
  // the rest of the entry nor clears it.
  EXPECT_EQ(f.screen.column(), 1);
}

TEST(LineEditor, RowOpenedByTheCursorAtTheBottomStaysWhenTheLineShrinks) {
  Fixture f(24, 70);
  f.keys.press(std::string(10, 'q'));  // fills row 24: the cursor takes row 24 after a scroll
  f.keys.press({kBackspace, kEnter});
  LineEntry entry = f.edit();
  EXPECT_EQ(entry.line, std::string(9, 'q'));
  // The scroll made for the cursor is not undone when Backspace frees the last cell, and Enter
  // adds none, because row 24 is already there below the text.
  EXPECT_EQ(f.screen.scroll_count(), 1u);
  EXPECT_EQ(row_text(f.screen, 23), std::string(70, '>') + std::string(9, 'q') + " ");
  EXPECT_EQ(row_text(f.screen, 24), padded(""));
  EXPECT_EQ(f.keys.waits.back().row, 23);
  // Nine characters from column 71 end in column 79, so the cursor is back in column 80 of the row
  // that moved up to 23.
  EXPECT_EQ(f.keys.waits.back().column, 80);
}

TEST(LineEditor, EntryOnTheLastRowKeepsItsFirstRowThereWhenItWraps) {
  // The last row never scrolls, so a wrap from it continues on the text window's bottom row.
  Fixture f(25, 70);
  // The first ten characters stay on row 25 and the rest go to row 24 after a scroll, so the
  // entry's second row lies above its first. Inserting Z therefore has to push j up to row 24 and
  // not to a row below.
  f.keys.press("abcdefghijklmno").press({kHome, kIns}).press("Z").press({kEnter});
  EXPECT_EQ(f.edit().line, "Zabcdefghijklmno");
  EXPECT_EQ(row_text(f.screen, 25), std::string(70, '>') + "Zabcdefghi");
  // Enter on the last row: its line end scrolls the text window once more.
  EXPECT_EQ(f.screen.scroll_count(), 2u);
  // The continuation was on row 24 until the line end scrolled it up, while row 25 kept its text.
  EXPECT_EQ(row_text(f.screen, 23), padded("jklmno"));
  EXPECT_EQ(f.screen.row(), 24);
}

TEST(LineEditor, EntryStartingAtThePendingWrapPositionBeginsOnTheNextRow) {
  Fixture f(24, 80);
  f.keys.press("ab").press({kEnter});
  f.edit();
  EXPECT_EQ(f.screen.scroll_count(), 2u);  // one to start the entry, one for the line end
  // The prompt filled row 24, moved to 23 when the entry began and to 22 with the line end.
  EXPECT_EQ(row_text(f.screen, 22), std::string(80, '>'));
  EXPECT_EQ(row_text(f.screen, 23), padded("ab"));
  // The first wait is already on the new row, so the wrap is settled before a key is asked for and
  // not when the first character is typed.
  EXPECT_EQ(f.keys.waits.front().row, 24);
  EXPECT_EQ(f.keys.waits.front().column, 1);
}

TEST(LineEditor, LongEntryOnASmallScreenSkipsRowsScrolledOffTheTop) {
  Screen screen(4, 20);  // a text window of three rows
  ScriptedKeys keys(screen);
  // 70 characters need four rows of 20, one more than the window has, so the entry's first row has
  // scrolled away. Home then leads to a position with no cell on the screen, and y has to change
  // the line without being drawn.
  keys.press(std::string(70, 'x')).press({kHome}).press("y").press({kEnter});
  LineEntry entry = edit_line(screen, keys);
  EXPECT_EQ(entry.line, "y" + std::string(69, 'x'));
  // The top row shows characters 21 to 40 of the line; a y here would mean that the hidden row had
  // been drawn over a visible one.
  EXPECT_EQ(row_text(screen, 1), std::string(20, 'x'));
  EXPECT_EQ(row_text(screen, 3), std::string(10, 'x') + std::string(10, ' '));
  EXPECT_EQ(row_text(screen, 4), std::string(20, ' '));
}

// The editor waits for the first key of a burst and takes the following ones while they are ready.
// A group is accepted or refused as a whole against the limit of 255, with one beep for a refusal.
TEST(LineEditor, TypedAheadKeysAreTypedInGroupsOfUpTo16) {
  struct Case {
    const char* name;
    std::size_t line_before;
    std::vector<Key> ahead;
    std::size_t length_after;
    int beeps;
  };
  // Of 20 keys on 240 characters, the first 16 would make 256 and are refused, and the other 4
  // then fit, giving 244. In the Tab case "ab" brings the position to 248, from where the Tab adds
  // 8 blanks, and 246 + 2 + 8 is 256, so the letters are lost with it. After Home, "defgh"
  // overwrites, so the length stays at 253.
  const Case cases[] = {
      {"a group that fits", 240, typed(std::string(15, 'y')), 255, 0},
      {"a group one too long is refused whole", 240, typed(std::string(16, 'y')), 240, 1},
      {"the 17th key starts a new group", 240, typed(std::string(20, 'y')), 244, 1},
      {"a Tab in a group counts its blanks", 246, typed("ab") + std::vector{kTab}, 246, 1},
      {"a non-typing key ends the group", 250, typed("abc") + std::vector{kHome} + typed("defgh"), 253, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(5, 0);
    // The filler uses press so that none of it joins the first group of the burst, and Enter comes
    // after a wait, so it is not part of a group either.
    f.keys.press(std::string(c.line_before, 'x')).type_ahead(c.ahead).press({kEnter});
    EXPECT_EQ(f.edit().line.size(), c.length_after);
    EXPECT_EQ(f.keys.beeps, c.beeps);
  }
}

TEST(LineEditor, TypedAheadKeysAreTakenInOrder) {
  Fixture f;
  // Home and End are met while the editor is collecting characters. Each has to take effect after
  // the text before it and before the text behind it: X replaces a at position 0, and d goes to
  // the end.
  f.keys.type_ahead(typed("abc") + std::vector{kHome} + typed("X") + std::vector{kEnd} + typed("d") +
                    std::vector{kEnter});
  EXPECT_EQ(f.edit().line, "Xbcd");
  EXPECT_EQ(row_text(f.screen, 5), padded(std::string(50, '>') + "Xbcd"));
}

TEST(LineEditor, BreakMovesToTheEndOfTheLineWithoutALineEnd) {
  struct Case {
    const char* name;
    bool ctrl_break;
  };
  // The two arrive differently: Ctrl-C is character 3, while Ctrl-Break makes wait_key return no
  // key at all.
  for (const Case& c : {Case{"Ctrl-C", false}, Case{"Ctrl-Break", true}}) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.keys.press(typed("abc") + std::vector{kHome});
    if (c.ctrl_break) {
      f.keys.press_break();
    } else {
      f.keys.press({ctrl('C')});
    }
    LineEntry entry = f.edit();
    EXPECT_TRUE(entry.broke);
    EXPECT_EQ(entry.line, "abc");
    // Home had put the position at 0, so 3 shows that the break itself moved to the end of "abc";
    // on the screen that is column 51 + 3 = 54.
    EXPECT_EQ(entry.position, 3u);
    EXPECT_EQ(f.screen.row(), 5);
    EXPECT_EQ(f.screen.column(), 54);
    EXPECT_FALSE(f.screen.cursor_visible());
  }
}

TEST(LineEditor, CursorIsShownOnlyWhileWaitingInTheShapeOfTheMode) {
  Fixture f;
  f.keys.press("a").press({kIns}).press({kIns}).press({kEnter});
  f.edit();
  // One wait for each of a, Ins, Ins and Enter. A wait shows the mode left by the keys before it,
  // so index 2 is the only one with insert on.
  ASSERT_EQ(f.keys.waits.size(), 4u);
  for (const auto& wait : f.keys.waits) EXPECT_TRUE(wait.cursor_visible);
  EXPECT_EQ(f.keys.waits[0].shape, CursorShape::kUnderline);
  EXPECT_EQ(f.keys.waits[2].shape, CursorShape::kLowerHalfBlock);
  EXPECT_EQ(f.keys.waits[3].shape, CursorShape::kUnderline);
  EXPECT_FALSE(f.screen.cursor_visible());
}

TEST(LineEditor, CtrlTSwitchesTheKeyLine) {
  Fixture f;
  f.keys.press({ctrl('T')}).press("a").press({kEnter});
  f.edit();
  EXPECT_TRUE(f.screen.key_line_on());
  // The second label starts in column 9, so ten characters are enough to see both numbers and the
  // gap between them.
  EXPECT_EQ(row_text(f.screen, 25).substr(0, 10), "1       2 ");
  Fixture g;
  g.keys.press({ctrl('T'), ctrl('T'), kEnter});
  g.edit();
  EXPECT_FALSE(g.screen.key_line_on());
  EXPECT_EQ(row_text(g.screen, 25), padded(""));
}

TEST(LineEditor, EndOfRedirectedInputPassesThroughWithTheCursorHidden) {
  Fixture f;
  // The error is raised inside wait_key, when the cursor is showing, so the editor has to hide it
  // while the exception passes through.
  f.keys.press("ab").end_of_input();
  try {
    f.edit();
    ADD_FAILURE() << "no error raised";
  } catch (const RunTimeError& error) { EXPECT_EQ(error.number(), kInputPastEndOfFile); }
  EXPECT_FALSE(f.screen.cursor_visible());
}

TEST(LineEditor, RandomKeysOnAnyScreenKeepTheLineAndCursorInBounds) {
  // Editing keys of every kind, often typed ahead, on screens down to a text window of one row.
  const std::vector<Key> pool = {character_key('w'),
                                 character_key('-'),
                                 kTab,
                                 kBackspace,
                                 kDel,
                                 kLeft,
                                 kRight,
                                 kHome,
                                 kEnd,
                                 kCtrlLeft,
                                 kCtrlRight,
                                 kCtrlEnd,
                                 kIns,
                                 kEsc,
                                 ctrl('T'),
                                 ctrl('J'),
                                 ext(scan::kUp),
                                 ext(scan::kF1)};
  // Rows first, then columns. The last row is outside the text window, so {2, 8} leaves a single
  // row that scrolls at nearly every wrap.
  const Position sizes[] = {{25, 80}, {25, 40}, {4, 20}, {2, 8}, {50, 80}};
  // The fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937 random(11);
  for (Position size : sizes) {
    for (int trial = 0; trial < 40; ++trial) {
      Screen screen(size.row, size.column);
      ScriptedKeys keys(screen);
      // The column runs to one past the width, so some entries start at the pending wrap position;
      // the row may be the last one, which does not scroll.
      screen.place_cursor(1 + static_cast<int>(random() % static_cast<unsigned>(size.row)),
                          1 + static_cast<int>(random() % static_cast<unsigned>(size.column + 1)));
      for (int press = 0; press < 600; ++press) {
        // Bursts of 1 to 20 keys go past the group size of 16, so some are split over two groups.
        std::vector<Key> burst(1 + random() % 20);
        // Mostly typing, so the line reaches its limit.
        for (Key& key : burst) key = random() % 3 ? character_key('a') : pool[random() % pool.size()];
        keys.type_ahead(burst);
      }
      // Neither Enter nor a break is in the pool, so the entry cannot end before the whole script
      // has been played.
      keys.press({kEnter});
      LineEntry entry = edit_line(screen, keys);
      ASSERT_LE(entry.line.size(), kMaxLineLength);
      ASSERT_LE(entry.position, entry.line.size());
      for (const auto& wait : keys.waits) {
        ASSERT_GE(wait.row, 1);
        // The bound is the full height and not the text window's, because an entry that begins on
        // the last row may wait there.
        ASSERT_LE(wait.row, size.row);
        ASSERT_LE(wait.column, size.column);
      }
    }
  }
}

}  // namespace
}  // namespace codemend
