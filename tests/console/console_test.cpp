// The console between the program's steps and its devices: when it asks the display to draw,
// beep, draw everything or give the terminal back, and what each keyboard mode gives as keys.
#include "console/console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <string>
#include <vector>

#include "console/signals.h"
#include "runtime/record_counter.h"

namespace codemend {
namespace {

using Log = std::vector<std::string>;

// A display that notes each call, with the cursor as the model shows it at each draw.
class RecordingDisplay : public Display {
 public:
  explicit RecordingDisplay(Log& log) : log_(log) {}
  void draw(const Screen& screen) override {
    log_.push_back("draw " + std::to_string(screen.row()) + "," + std::to_string(screen.column()) +
                   (screen.cursor_visible() ? " shown" : ""));
  }
  void redraw_all() override { log_.push_back("redraw_all"); }
  void beep() override { log_.push_back("beep"); }
  void restore() override { log_.push_back("restore"); }

 private:
  Log& log_;
};

// A keyboard that notes each read with its wait. A chunk typed ahead is there for any read;
// any other comes only to a read that waits. After the script: nothing, or the input's end.
class RecordingKeyboard : public ByteInput {
 public:
  explicit RecordingKeyboard(Log& log) : log_(log) {}
  struct Chunk {
    std::string bytes;
    bool ahead = false;
  };
  std::deque<Chunk> script;
  bool ends = false;

  int read(std::uint8_t* bytes, int size, int timeout_ms) override {
    log_.push_back("read " + std::to_string(timeout_ms));
    if (script.empty()) return ends ? -1 : 0;
    if (timeout_ms == 0 && !script.front().ahead) return 0;
    std::string chunk = script.front().bytes;
    script.pop_front();
    EXPECT_LE(chunk.size(), static_cast<std::size_t>(size));
    std::copy(chunk.begin(), chunk.end(), bytes);
    return static_cast<int>(chunk.size());
  }

 private:
  Log& log_;
};

enum class Mode { kTerminal, kRedirected };

// A console of 25 by 80 on the recording devices, its keyboard in `mode`.
struct Fixture {
  explicit Fixture(Mode mode) {
    ConsoleSetup setup;
    setup.stdin_redirected = mode == Mode::kRedirected;
    setup.display = &display;
    setup.input = &keyboard;
    setup.key_strings = {{"\033OP", extended_key(scan::kF1)}};
    console = std::make_unique<Console>(setup);
  }
  // The log from here on.
  Log fresh() {
    Log seen;
    seen.swap(log);
    return seen;
  }

  Log log;
  RecordingDisplay display{log};
  RecordingKeyboard keyboard{log};
  std::unique_ptr<Console> console;
};

TEST(Console, AKeyQuestionDrawsOnceBeforeItsFirstWaitAndAgainOnlyAfterAChange) {
  Fixture f(Mode::kTerminal);
  f.console->clear_screen();
  f.console->write_text("Level ? ");
  f.keyboard.script = {{""}, {""}, {"4"}};
  EXPECT_EQ(f.console->poll_key(), "");
  EXPECT_EQ(f.console->poll_key(), "");
  EXPECT_EQ(f.console->poll_key(), "4");
  EXPECT_EQ(f.fresh(), (Log{"read 0", "draw 1,9", "read 50", "read 0", "read 50", "read 0", "read 50"}));

  f.console->flush();
  EXPECT_EQ(f.fresh(), Log{}) << "nothing changed, nothing drawn";
  f.console->write_text("4");
  EXPECT_EQ(f.console->poll_key(), "");
  EXPECT_EQ(f.fresh(), (Log{"read 0", "draw 1,10", "read 50"}));
}

TEST(Console, LineEntryShowsTheCursorBeforeEachWaitAndBeepsAtARefusedKey) {
  struct Case {
    Mode mode;
    std::vector<std::string> chunks;
    Log log;
  };
  const Case cases[] = {
      // "ab" come together: one wait, the b taken as typed ahead, then a look for more.
      {Mode::kTerminal,
       {"ab", "\a", "\r"},
       {"draw 1,3 shown", "read -1", "read 0", "draw 1,5 shown", "read -1", "beep", "draw 1,5 shown",
        "read -1"}},
      // Redirected input is read ahead whole: Ctrl-G is held behind the group, and no wait
      // comes before it.
      {Mode::kRedirected, {"ab\a\r"}, {"draw 1,3 shown", "read -1", "beep", "draw 1,5 shown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode == Mode::kTerminal ? "terminal" : "redirected");
    Fixture f(c.mode);
    for (const std::string& chunk : c.chunks) f.keyboard.script.push_back({chunk});
    EXPECT_EQ(f.console->read_line("? "), "ab");
    EXPECT_EQ(f.fresh(), c.log);
  }
}

TEST(Console, ARedrawSignalSendsEverythingAgainOnceAndTheEndGivesTheTerminalBack) {
  Fixture f(Mode::kTerminal);
  install_signal_handlers({-1, ""});
  f.console->write_text("x");
  f.console->flush();
  std::raise(SIGWINCH);
  EXPECT_EQ(f.console->poll_key(), "");
  restore_signal_handlers();
  f.console->restore_console();
  EXPECT_EQ(f.fresh(),
            (Log{"draw 1,2", "redraw_all", "draw 1,2", "read 0", "read 50", "draw 1,2 shown", "restore"}));
}

TEST(Console, TheClosingPromptDropsWhatWasTypedAndWaitsForAFreshKey) {
  Fixture f(Mode::kTerminal);
  f.keyboard.script = {{"xy", true}, {"\033O", true}, {"z"}, {"w"}};
  f.console->discard_keys();
  f.console->wait_for_key();
  EXPECT_EQ(f.console->poll_key(), "w") << "z was the key waited for";
  EXPECT_EQ(f.fresh(), (Log{"read 0", "read 0", "draw 1,1", "read -1", "read 0", "read 50"}));
}

TEST(Console, KeysByMode) {
  struct Case {
    Mode mode;
    std::string bytes;
    std::vector<std::string> keys;  // what poll_key gives for each key of `bytes`
  };
  const Case cases[] = {
      {Mode::kTerminal, "3\033OP\003", {"3", std::string("\0;", 2), "\003"}},
      {Mode::kTerminal,
       "\u03b1\u2261\u00b2a",
       {"a"}},  // the keyboard's marks (their glyphs typed) are no keys
      {Mode::kRedirected, "\xe0" + std::string(1, '\0') + "\033", {"\xe0", std::string(1, '\0'), "\033"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Fixture f(c.mode);
    f.keyboard.script = {{c.bytes, true}};
    for (const std::string& key : c.keys) EXPECT_EQ(f.console->poll_key(), key);
  }
}

TEST(Console, TheEndOfTheInputByMode) {
  Fixture redirected(Mode::kRedirected);
  redirected.keyboard.ends = true;
  EXPECT_THROW(redirected.console->poll_key(), InputEnded);

  Fixture terminal(Mode::kTerminal);
  terminal.keyboard.ends = true;
  try {
    terminal.console->poll_key();
    ADD_FAILURE() << "a terminal that has gone is a hangup";
  } catch (const StopRequested& stop) { EXPECT_EQ(stop.signal, SIGHUP); }

  Fixture entry(Mode::kRedirected);
  entry.keyboard.script = {{"ab"}};
  entry.keyboard.ends = true;
  try {
    entry.console->read_line("? ");
    ADD_FAILURE() << "no line end came";
  } catch (const RunTimeError& error) { EXPECT_EQ(error.number(), kInputPastEndOfFile); }
}

// Standard output's bytes, kept.
class KeptOutput : public ByteOutput {
 public:
  void write(std::string_view bytes) override { kept.append(bytes); }
  std::string kept;
};

// A console of `columns` in memory only, standard output on the screen or kept.
struct BareConsole {
  BareConsole(int columns, bool stdout_redirected) {
    ConsoleSetup setup;
    setup.stdout_redirected = stdout_redirected;
    setup.columns = columns;
    setup.input = &keyboard;
    setup.output = &output;
    console = std::make_unique<Console>(setup);
  }
  std::vector<Cell> cells() const {
    std::vector<Cell> all;
    for (int row = 1; row <= console->screen().rows(); ++row)
      for (int column = 1; column <= console->screen().columns(); ++column)
        all.push_back(console->screen().cell(row, column));
    return all;
  }
  Log log;
  RecordingKeyboard keyboard{log};
  KeptOutput output;
  std::unique_ptr<Console> console;
};

// The progress row in one step leaves the same cells, cursor and bytes as move_cursor and
// write_number do: on wide and narrow screens, at the last column, on the bottom rows of the
// text window and the key line row, and, redirected, from any output column up to the pending
// wrap, where the fit test puts a line end first.
TEST(Console, TheProgressRowInOneStepIsMoveCursorThenWriteNumber) {
  struct Place {
    int columns;
    int row;
    int column;
  };
  const Place places[] = {{80, 18, 10}, {80, 24, 10}, {80, 25, 10}, {80, 18, 74}, {80, 18, 80}, {40, 19, 10},
                          {12, 18, 10}, {10, 18, 1},  {9, 24, 2},   {5, 18, 3},   {3, 25, 1},   {1, 18, 1}};
  const std::int64_t values[] = {2,       9,       10,      99,       1000,     12345,   999999,
                                 1000000, 1234567, 9999999, 10000000, 12345678, 16777217};
  for (bool redirected : {false, true}) {
    for (const Place& place : places) {
      for (int written_before : {0, 1, place.columns - 1, place.columns}) {
        for (std::int64_t value : values) {
          SCOPED_TRACE(testing::Message() << (redirected ? "redirected" : "screen") << ", " << place.columns
                                          << " columns at " << place.row << "," << place.column << ", "
                                          << written_before << " written before, " << value);
          BareConsole general(place.columns, redirected), one_step(place.columns, redirected);
          for (BareConsole* c : {&general, &one_step}) {
            c->console->move_cursor(1, 1);
            c->console->write_text(std::string(static_cast<std::size_t>(std::max(written_before, 0)), 'x'));
          }
          general.console->move_cursor(place.row, place.column);
          general.console->write_number(static_cast<float>(value));
          one_step.console->write_progress(place.row, place.column, RecordCounter(value).text());
          general.console->flush();
          one_step.console->flush();
          EXPECT_EQ(one_step.cells(), general.cells());
          EXPECT_EQ(one_step.console->screen().row(), general.console->screen().row());
          EXPECT_EQ(one_step.console->screen().column(), general.console->screen().column());
          EXPECT_EQ(one_step.console->screen().scroll_count(), general.console->screen().scroll_count());
          EXPECT_EQ(one_step.output.kept, general.output.kept);
        }
      }
    }
  }
}

// A place move_cursor refuses is refused the same way, with nothing written.
TEST(Console, TheProgressRowRefusesWhatMoveCursorRefuses) {
  for (bool redirected : {false, true}) {
    for (auto [row, column] : {std::pair{0, 10}, {26, 10}, {18, 0}, {18, 81}, {-1, 10}, {18, 256}}) {
      SCOPED_TRACE(testing::Message() << row << "," << column);
      BareConsole c(80, redirected);
      try {
        c.console->write_progress(row, column, " 2 ");
        ADD_FAILURE() << "no error";
      } catch (const RunTimeError& error) { EXPECT_EQ(error.number(), kIllegalFunctionCall); }
      c.console->flush();
      EXPECT_EQ(c.cells(), BareConsole(80, redirected).cells());
      EXPECT_EQ(c.output.kept, "");
    }
  }
}

}  // namespace
}  // namespace codemend
