// Random key streams into the line editor, on screens of a few sizes and from any start
// cell: extended keys, breaks and groups of keys typed ahead. The line must stay within its
// limit and hold no code the editor never stores, the cursor must wait only on a real cell,
// every cell written must lie on the screen, and the screen must show the final line.
//
// Input: byte 0 chooses the screen and whether the key line is on; bytes 1 and 2 the start
// row and column (the column may be the pending-wrap position). Then the keys: 0xFF s is
// the extended key of scan code s; 0xFE 0 is Ctrl-Break; 0xFE 0xFE and 0xFE 0xFF type
// 0xFE and 0xFF; 0xFE n (any other n) makes the next n % 20 keys wait behind the one before
// them; any other byte is the character key of that code. Enter is pressed at the end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

#include "console/line_editor.h"
#include "runtime/run_time_error.h"

namespace {

using codemend::Key;
using codemend::Screen;

struct ScreenSize {
  int rows;
  int columns;
};

// The PC's sizes, and small odd ones where wraps and scrolls come often.
constexpr ScreenSize kSizes[] = {{25, 80}, {25, 40}, {50, 80}, {5, 7}, {3, 10}, {2, 1}};

// The codes the editor never puts into a line (nor so onto the screen): the bell, the
// editing control keys, Esc, and the characters the keyboard sends for no key.
bool never_stored(std::uint8_t code) {
  switch (code) {
    case 0:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 224:
    case 240:
    case 253: return true;
    default: return false;
  }
}

// Stops the run when the editor has broken a promise.
void check(bool holds, codemend::ErrorSite where = codemend::ErrorSite::here()) {
  if (holds) return;
  std::fprintf(stderr, "check failed at line %u\n", static_cast<unsigned>(where.line()));
  std::abort();
}

// A keyboard that plays the decoded script: each key after a wait, or already waiting.
class FuzzKeys : public codemend::KeySource {
 public:
  struct Press {
    std::optional<Key> key;  // none: Ctrl-Break
    bool ahead;
  };

  explicit FuzzKeys(const Screen& screen) : screen_(screen) {}
  std::deque<Press> script;

  // The cursor is shown on a cell of the screen whenever the editor waits.
  std::optional<Key> wait_key() override {
    check(screen_.cursor_visible());
    check(screen_.row() >= 1 && screen_.row() <= screen_.rows());
    check(screen_.column() >= 1 && screen_.column() <= screen_.columns());
    if (script.empty()) return codemend::character_key(13);
    Press press = script.front();
    script.pop_front();
    return press.key;
  }

  bool waiting_key(Key& key) override {
    if (script.empty() || !script.front().ahead || !script.front().key) return false;
    key = *script.front().key;
    script.pop_front();
    return true;
  }

  void beep() override {}

 private:
  const Screen& screen_;
};

// The key script of the input from `i` on.
std::deque<FuzzKeys::Press> decode_keys(const std::uint8_t* data, std::size_t size, std::size_t i) {
  std::deque<FuzzKeys::Press> script;
  int ahead = 0;
  auto add = [&](std::optional<Key> key) {
    script.push_back({key, ahead > 0 && !script.empty()});
    if (ahead > 0) --ahead;
  };
  for (; i < size; ++i) {
    std::uint8_t byte = data[i];
    if ((byte == 0xFF || byte == 0xFE) && i + 1 < size) {
      std::uint8_t next = data[++i];
      if (byte == 0xFF) {
        add(codemend::extended_key(next));
      } else if (next == 0) {
        add(std::nullopt);
      } else if (next >= 0xFE) {
        add(codemend::character_key(next));
      } else {
        ahead = next % 20;
      }
    } else {
      add(codemend::character_key(byte));
    }
  }
  return script;
}

// Fills the cells before the start cell with earlier text, so the echo's cells can be told.
void fill_before(Screen& screen, int row, int column) {
  for (int r = 1; r <= row; ++r)
    for (int c = 1; c <= screen.columns() && (r < row || c < column); ++c) {
      screen.place_cursor(r, c);
      screen.put_char(static_cast<std::uint8_t>('A' + (r + c) % 26));
    }
  screen.place_cursor(row, column);
}

// The screen shows the line from the entry's first cell on, and blanks after it, on every
// row of the text window from the first row of the entry that is still there.
void check_echo(const Screen& screen, const std::string& line, int anchor_row, int anchor_column) {
  for (int r = 1; r < screen.rows(); ++r)
    for (int c = 1; c <= screen.columns(); ++c) {
      long k = static_cast<long>(r - anchor_row) * screen.columns() + (c - anchor_column);
      if (k < 0) continue;
      auto expected = static_cast<std::size_t>(k) < line.size() ? static_cast<std::uint8_t>(line[k]) : ' ';
      check(screen.cell(r, c).code == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const ScreenSize size_chosen = kSizes[(data[0] & 0x7F) % std::size(kSizes)];
  Screen screen(size_chosen.rows, size_chosen.columns);
  if (data[0] & 0x80) screen.toggle_key_line();
  const int row = data[1] % screen.rows() + 1;
  const int column = data[2] % (screen.columns() + 1) + 1;
  fill_before(screen, row, column);

  FuzzKeys keys(screen);
  keys.script = decode_keys(data, size, 3);
  const std::uint64_t scrolls_before = screen.scroll_count();
  codemend::LineEntry entry = codemend::edit_line(screen, keys);

  check(entry.line.size() <= codemend::kMaxLineLength);
  check(entry.position <= entry.line.size());
  for (char c : entry.line) check(!never_stored(static_cast<std::uint8_t>(c)));
  check(!screen.cursor_visible());
  check(screen.row() >= 1 && screen.row() <= screen.rows());
  check(screen.column() >= 1 && screen.column() <= screen.columns() + 1);
  for (int r = 1; r <= screen.rows(); ++r)
    for (int c = 1; c <= screen.columns(); ++c) check(!never_stored(screen.cell(r, c).code));

  // An entry that starts on the key line stays partly there; elsewhere it moves only with
  // the text window. A start at the pending-wrap position begins on the next row.
  const bool pending_wrap = column == screen.columns() + 1;
  if (row < screen.rows() || pending_wrap) {
    const int first_row = pending_wrap ? std::min(row + 1, screen.rows()) : row;
    const auto scrolls = static_cast<int>(screen.scroll_count() - scrolls_before);
    check_echo(screen, entry.line, first_row - scrolls, pending_wrap ? 1 : column);
  }
  return 0;
}
