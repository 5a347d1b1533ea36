#include "console/line_editor.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace codemend {
namespace {

enum class Action : std::uint8_t {
  kType,  // the key's character goes into the line
  kTab,   // blanks up to the next multiple of 8, as typed characters
  kEnter,
  kBackspace,
  kEraseAt,  // Del
  kLeft,
  kRight,
  kWordLeft,
  kWordRight,
  kHome,
  kEnd,
  kEraseLine,      // Esc
  kEraseToEnd,     // Ctrl-End
  kToggleInsert,   // Ins
  kToggleKeyLine,  // Ctrl-T
  kBreakEntry,     // Ctrl-C (Ctrl-Break arrives as no key at all)
  kRefuse,         // a beep
  kNothing,        // silently; the line stays (Ctrl-J still turns insert mode off)
};

enum class InsertAfter : std::uint8_t { kUnchanged, kOff, kToggled };

struct KeyRule {
  Key::Kind kind;
  std::uint8_t first;
  std::uint8_t last;
  Action action;
  InsertAfter insert;
};

constexpr auto kChar = Key::Kind::kCharacter;
constexpr auto kExt = Key::Kind::kExtended;
constexpr auto kSame = InsertAfter::kUnchanged;
constexpr auto kOff = InsertAfter::kOff;

// The editing keys. The first rule that holds the key decides.
constexpr KeyRule kKeyTable[] = {
    {kChar, 0, 0, Action::kNothing, kSame},
    {kChar, 2, 2, Action::kWordLeft, kOff},                         // Ctrl-B
    {kChar, 3, 3, Action::kBreakEntry, kSame},                      // Ctrl-C
    {kChar, 5, 5, Action::kEraseToEnd, kOff},                       // Ctrl-E
    {kChar, 6, 6, Action::kWordRight, kOff},                        // Ctrl-F
    {kChar, 7, 7, Action::kRefuse, kSame},                          // Ctrl-G
    {kChar, 8, 8, Action::kBackspace, kSame},                       // Backspace, Ctrl-H
    {kChar, 9, 9, Action::kTab, kSame},                             // Tab, Ctrl-I
    {kChar, 10, 10, Action::kNothing, kOff},                        // Ctrl-J, Ctrl-Enter
    {kChar, 11, 11, Action::kHome, kOff},                           // Ctrl-K
    {kChar, 12, 12, Action::kRefuse, kSame},                        // Ctrl-L
    {kChar, 13, 13, Action::kEnter, kSame},                         // Enter, Ctrl-M
    {kChar, 14, 14, Action::kEnd, kOff},                            // Ctrl-N
    {kChar, 18, 18, Action::kToggleInsert, InsertAfter::kToggled},  // Ctrl-R
    {kChar, 20, 20, Action::kToggleKeyLine, kSame},                 // Ctrl-T
    {kChar, 21, 21, Action::kEraseLine, kOff},                      // Ctrl-U
    {kChar, 27, 27, Action::kEraseLine, kOff},                      // Esc
    {kChar, 28, 28, Action::kRight, kOff},                          // Ctrl-backslash
    {kChar, 29, 29, Action::kLeft, kOff},                           // Ctrl-]
    {kChar, 30, 31, Action::kRefuse, kSame},                        // Ctrl-^, Ctrl-_
    {kChar, 1, 255, Action::kType, kSame},  // every other character, Ctrl-A, Ctrl-D, Ctrl-O ... included

    {kExt, scan::kF1, scan::kF10, Action::kNothing, kSame},  // the plain function keys
    {kExt, scan::kF11, scan::kF12, Action::kNothing, kSame},
    {kExt, scan::kHome, scan::kHome, Action::kHome, kOff},
    {kExt, scan::kEnd, scan::kEnd, Action::kEnd, kOff},
    {kExt, scan::kLeft, scan::kLeft, Action::kLeft, kOff},
    {kExt, scan::kRight, scan::kRight, Action::kRight, kOff},
    {kExt, scan::kCtrlLeft, scan::kCtrlLeft, Action::kWordLeft, kOff},
    {kExt, scan::kCtrlRight, scan::kCtrlRight, Action::kWordRight, kOff},
    {kExt, scan::kCtrlEnd, scan::kCtrlEnd, Action::kEraseToEnd, kOff},
    {kExt, scan::kIns, scan::kIns, Action::kToggleInsert, InsertAfter::kToggled},
    {kExt, scan::kDel, scan::kDel, Action::kEraseAt, kSame},
    {kExt, scan::kUp, scan::kUp, Action::kRefuse, kSame},
    {kExt, scan::kDown, scan::kDown, Action::kRefuse, kSame},
    {kExt, scan::kPgUp, scan::kPgUp, Action::kRefuse, kSame},
    {kExt, scan::kPgDn, scan::kPgDn, Action::kRefuse, kSame},
    {kExt, scan::kCtrlHome, scan::kCtrlHome, Action::kRefuse, kSame},
    {kExt, scan::kCtrlPgUp, scan::kCtrlPgUp, Action::kRefuse, kSame},
    {kExt, scan::kCtrlPgDn, scan::kCtrlPgDn, Action::kRefuse, kSame},
    {kExt, scan::kShiftTab, scan::kShiftTab, Action::kRefuse, kSame},
    {kExt, scan::kCtrl2, scan::kCtrl2, Action::kRefuse, kSame},
    {kExt, scan::kCtrlPrtSc, scan::kCtrlPrtSc, Action::kRefuse, kSame},
    {kExt, 16, 25, Action::kRefuse, kSame},                            // Alt-Q to Alt-P
    {kExt, 30, 38, Action::kRefuse, kSame},                            // Alt-A to Alt-L
    {kExt, 44, 50, Action::kRefuse, kSame},                            // Alt-Z to Alt-M
    {kExt, scan::kAlt1, scan::kAltEquals, Action::kRefuse, kSame},     // Alt digits, Alt -, Alt =
    {kExt, scan::kShiftF1, scan::kAltF1 + 9, Action::kRefuse, kSame},  // Shift/Ctrl/Alt F1-F10
    {kExt, scan::kShiftF11, scan::kAltF12, Action::kRefuse, kSame},    // Shift/Ctrl/Alt F11-F12
    {kExt, 0, 255, Action::kNothing, kSame},                           // every other extended key
};

// Keys typed ahead are taken together, at most this many, with one redraw.
constexpr std::size_t kGroupLimit = 16;
constexpr std::size_t kTabWidth = 8;

// The keyboard's marks stand for no key.
constexpr KeyRule kMarkRule = {kChar, 0, 255, Action::kNothing, kSame};

// The rule of the key table that holds a key.
const KeyRule& rule_of(Key key) {
  if (key.kind == kChar && is_keyboard_mark(key.code)) return kMarkRule;
  for (const KeyRule& rule : kKeyTable)
    if (rule.kind == key.kind && key.code >= rule.first && key.code <= rule.last) return rule;
  return kKeyTable[std::size(kKeyTable) - 1];
}

// Typing keys put characters into the line; only they gather into a group.
bool is_typing(Key key) {
  Action action = rule_of(key).action;
  return action == Action::kType || action == Action::kTab;
}

// Words are runs of ASCII letters and digits.
bool is_word_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// One typed character at `position`: inserted, or replacing, or appended.
void type_into(std::string& line, std::size_t& position, char c, bool insert) {
  if (insert) {
    line.insert(position, 1, c);
  } else if (position < line.size()) {
    line[position] = c;
  } else {
    line.push_back(c);
  }
  ++position;
}

// The start of the word before `position`, past any separators first.
std::size_t word_start_before(const std::string& line, std::size_t position) {
  while (position > 0 && !is_word_character(line[position - 1])) --position;
  while (position > 0 && is_word_character(line[position - 1])) --position;
  return position;
}

// The start of the next word after `position`, or the end of the line.
std::size_t next_word_start(const std::string& line, std::size_t position) {
  while (position < line.size() && is_word_character(line[position])) ++position;
  while (position < line.size() && !is_word_character(line[position])) ++position;
  return position;
}

// One line entry: the line, its place on the screen, and the keys that edit it.
class LineEditor {
 public:
  LineEditor(Screen& screen, KeySource& keys) : screen_(screen), keys_(keys) {}
  LineEntry run();

 private:
  struct EntryCell {
    std::size_t entry_row;  // 0 for the row the entry starts on
    int column;
  };

  void start();
  std::optional<Key> next_key();
  bool act(Key first);  // false once Enter ends the entry
  void type_group(Key first);
  void backspace();
  void erase_at();
  void right();
  void replace_line(std::string line, std::size_t position, std::size_t first_changed);
  void redraw(std::size_t from, std::size_t old_length);
  void show_entry_position();
  EntryCell cell_of(std::size_t position) const;
  void open_row();
  void follow_scrolls();

  Screen& screen_;
  KeySource& keys_;
  std::string line_;
  std::size_t position_ = 0;
  bool insert_ = false;
  std::optional<Key> held_;  // a key taken while gathering a group, acted on next
  int anchor_column_ = 1;
  // The screen row of each row of the entry so far; rows scrolled off the top are 0 or less.
  std::vector<int> entry_rows_;
  std::uint64_t scrolls_seen_ = 0;
};

// Edits until Enter or a break.
LineEntry LineEditor::run() {
  start();
  while (true) {
    show_entry_position();
    std::optional<Key> key = next_key();
    if (!key || rule_of(*key).action == Action::kBreakEntry) {
      position_ = line_.size();
      show_entry_position();
      return {line_, position_, true};
    }
    if (!act(*key)) break;
  }
  screen_.line_end();
  return {line_, position_, false};
}

// Anchors the entry at the cursor, first leaving a pending wrap so the entry starts on a real cell.
void LineEditor::start() {
  if (screen_.column() == screen_.columns() + 1) {
    screen_.put_char(' ');
    screen_.place_cursor(screen_.row(), 1);
  }
  anchor_column_ = screen_.column();
  entry_rows_ = {screen_.row()};
  scrolls_seen_ = screen_.scroll_count();
}

// The next key: one held back from a group, or one waited for with the cursor shown.
std::optional<Key> LineEditor::next_key() {
  if (held_) return std::exchange(held_, std::nullopt);
  screen_.show_cursor(insert_ ? CursorShape::kLowerHalfBlock : CursorShape::kUnderline);
  std::optional<Key> key;
  try {
    key = keys_.wait_key();
  } catch (...) {
    screen_.hide_cursor();
    throw;
  }
  screen_.hide_cursor();
  return key;
}

// Does what the key table says for one key (or a group starting with it), then sets insert mode.
bool LineEditor::act(Key key) {
  const KeyRule& rule = rule_of(key);
  switch (rule.action) {
    case Action::kType:
    case Action::kTab: type_group(key); break;
    case Action::kEnter: return false;
    case Action::kBackspace: backspace(); break;
    case Action::kEraseAt: erase_at(); break;
    case Action::kLeft: position_ -= position_ > 0 ? 1 : 0; break;
    case Action::kRight: right(); break;
    case Action::kWordLeft: position_ = word_start_before(line_, position_); break;
    case Action::kWordRight: position_ = next_word_start(line_, position_); break;
    case Action::kHome: position_ = 0; break;
    case Action::kEnd: position_ = line_.size(); break;
    case Action::kEraseLine: replace_line({}, 0, 0); break;
    case Action::kEraseToEnd: replace_line(line_.substr(0, position_), position_, position_); break;
    case Action::kToggleKeyLine: screen_.toggle_key_line(); break;
    case Action::kRefuse: keys_.beep(); break;
    case Action::kToggleInsert:
    case Action::kBreakEntry:
    case Action::kNothing: break;
  }
  if (rule.insert == InsertAfter::kOff) insert_ = false;
  if (rule.insert == InsertAfter::kToggled) insert_ = !insert_;
  return true;
}

// Types the key and the typing keys already waiting behind it (up to the group limit) as one
// change. Any other key ends the group and is held to be acted on next. A group that would
// make the line too long is refused whole, with one beep.
void LineEditor::type_group(Key first) {
  std::vector<Key> group{first};
  Key waiting;
  while (group.size() < kGroupLimit && keys_.waiting_key(waiting)) {
    if (!is_typing(waiting)) {
      held_ = waiting;
      break;
    }
    group.push_back(waiting);
  }
  std::string line = line_;
  std::size_t position = position_;
  for (Key key : group) {
    if (rule_of(key).action == Action::kTab) {
      for (std::size_t n = kTabWidth - position % kTabWidth; n > 0; --n)
        type_into(line, position, ' ', insert_);
    } else {
      type_into(line, position, static_cast<char>(key.code), insert_);
    }
  }
  if (line.size() > kMaxLineLength) {
    keys_.beep();
    return;
  }
  replace_line(std::move(line), position, position_);
}

// Deletes before the entry position, or at position 0 the first character.
void LineEditor::backspace() {
  if (position_ > 0) {
    replace_line(line_.substr(0, position_ - 1) + line_.substr(position_), position_ - 1, position_ - 1);
  } else if (!line_.empty()) {
    replace_line(line_.substr(1), 0, 0);
  }
}

// Deletes the character at the entry position, if there is one.
void LineEditor::erase_at() {
  if (position_ < line_.size())
    replace_line(line_.substr(0, position_) + line_.substr(position_ + 1), position_, position_);
}

// Forward one, or at the end of the line a blank appended (within the length limit).
void LineEditor::right() {
  if (position_ < line_.size()) {
    ++position_;
  } else if (line_.size() >= kMaxLineLength) {
    keys_.beep();
  } else {
    replace_line(line_ + ' ', position_ + 1, position_);
  }
}

// Takes the edited line and echoes it from its first changed position.
void LineEditor::replace_line(std::string line, std::size_t position, std::size_t first_changed) {
  std::size_t old_length = line_.size();
  line_ = std::move(line);
  position_ = position;
  redraw(first_changed, old_length);
}

// Writes the line from `from` to its end and blanks the cells it no longer covers, row
// piece by row piece on the entry's own rows; rows scrolled off the top are skipped.
void LineEditor::redraw(std::size_t from, std::size_t old_length) {
  std::size_t end = std::max(old_length, line_.size());
  const auto columns = static_cast<std::size_t>(screen_.columns());
  for (std::size_t p = from; p < end;) {
    EntryCell cell = cell_of(p);
    if (cell.entry_row == entry_rows_.size()) open_row();
    std::size_t piece = std::min(end - p, columns - static_cast<std::size_t>(cell.column - 1));
    int row = entry_rows_[cell.entry_row];
    if (row >= 1) {
      std::string text = p < line_.size() ? line_.substr(p, piece) : std::string();
      text.resize(piece, ' ');
      screen_.place_cursor(row, cell.column);
      screen_.put_text(text);
    }
    p += piece;
  }
}

// Puts the cursor on the cell of the entry position, opening the next row of the entry
// (scrolling if need be) rather than resting at the pending-wrap position.
void LineEditor::show_entry_position() {
  EntryCell cell = cell_of(position_);
  if (cell.entry_row == entry_rows_.size()) open_row();
  screen_.place_cursor(std::max(entry_rows_[cell.entry_row], 1), cell.column);
}

// Which row of the entry, and which column, shows a position of the line.
LineEditor::EntryCell LineEditor::cell_of(std::size_t position) const {
  const auto columns = static_cast<std::size_t>(screen_.columns());
  std::size_t offset = static_cast<std::size_t>(anchor_column_ - 1) + position;
  return {offset / columns, static_cast<int>(offset % columns) + 1};
}

// Continues the entry on a new row the way a wrapping character does: a blank written at
// the pending-wrap position of the entry's last row, which scrolls at the bottom.
void LineEditor::open_row() {
  screen_.place_cursor(entry_rows_.back(), screen_.columns() + 1);
  screen_.put_char(' ');
  follow_scrolls();
  entry_rows_.push_back(screen_.row());
}

// Moves the entry's rows up by the scrolls of the text window since last looked; the
// last row of the screen never scrolls.
void LineEditor::follow_scrolls() {
  auto scrolls = static_cast<int>(screen_.scroll_count() - scrolls_seen_);
  scrolls_seen_ = screen_.scroll_count();
  for (int& row : entry_rows_)
    if (row < screen_.rows()) row -= scrolls;
}

}  // namespace

LineEntry edit_line(Screen& screen, KeySource& keys) { return LineEditor(screen, keys).run(); }

}  // namespace codemend
