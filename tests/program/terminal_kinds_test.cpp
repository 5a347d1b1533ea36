// The program on the terminals people run it on, in a tmux pane: every terminfo entry draws the
// same exact screens with the cursor where the model has it, keys typed at a terminal whose
// input is redirected are not echoed, and after a stop the shell's next output has a row of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "support/data_set.h"
#include "support/process.h"

namespace codemend::testing {
namespace {

using namespace std::chrono_literals;

// A row as captured: `text` from `column`, without trailing blanks.
std::string row_with(int column, const std::string& text) {
  std::string row = std::string(column - 1, ' ') + text;
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

const std::string kPathRow = row_with(10, "Enter drive/path of your PAF data files: ");
const std::string kLevelRow = row_with(10, "Change Names in Level <3> or Level <4> ? ");
const std::string kConfirmationRow = row_with(10, "<C>ontinue or <Q>uit ? ");

class TerminalKinds : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(write_sample_data(dir.file("data"))); }
  static bool row_becomes(TmuxScreen& screen, int row, const std::string& text) {
    return screen.wait_until([&](TmuxScreen& s) { return s.row(row) == text; });
  }
  // Whether the cursor stands at a cell, shown or not.
  static bool cursor_at(TmuxScreen& screen, int row, int column) {
    return screen.wait_until(
        [&](TmuxScreen& s) { return s.cursor().row == row && s.cursor().column == column; });
  }
  TempDir dir;
};

TEST_F(TerminalKinds, EveryTerminfoEntryDrawsTheExactScreensWithTheCursorWhereTheModelHasIt) {
  // vt100 and vt102 pad their strings ($<5>) and have no way to hide the cursor.
  for (const char* term : {"tmux-256color", "vt100", "vt102", "xterm", "linux"}) {
    SCOPED_TRACE(term);
    TmuxScreen screen(dir.path(), std::string("TERM=") + term + " " + CODEMEND_BINARY);
    ASSERT_TRUE(row_becomes(screen, 5, kPathRow)) << screen.row(5);
    EXPECT_TRUE(cursor_at(screen, 5, 51));
    screen.enter_line("data");
    ASSERT_TRUE(row_becomes(screen, 5, kLevelRow)) << screen.row(5);
    EXPECT_TRUE(cursor_at(screen, 5, 51));
    screen.send_keys({"4"});
    ASSERT_TRUE(row_becomes(screen, 9, row_with(10, "? ")));
    EXPECT_EQ(screen.row(5), row_with(10, "Enter name code to be replaced and name code desired"));
    screen.enter_line("12,34");
    screen.enter_line("0,0");
    ASSERT_TRUE(row_becomes(screen, 13, kConfirmationRow)) << screen.row(13);
    EXPECT_TRUE(cursor_at(screen, 13, 33));
    EXPECT_EQ(screen.row(9), row_with(10, "? 12,34"));
    screen.send_keys({"Q"});
    ASSERT_TRUE(screen.wait_for_end());
    EXPECT_TRUE(cursor_at(screen, 13, 33)) << "where the shell's next output starts";
    EXPECT_TRUE(screen.cursor().visible);
    for (const auto& line : screen.lines()) EXPECT_EQ(line.find("$<"), std::string::npos) << line;
  }
}

TEST_F(TerminalKinds, KeysTypedWhileInputIsRedirectedAreNotEchoedAndEchoAgainAfterEveryEnd) {
  ASSERT_EQ(::mkfifo(dir.file("keys").c_str(), 0600), 0);
  for (int end : {0, SIGTERM, SIGSEGV}) {  // 0: the dialogue answered to its end
    SCOPED_TRACE(end);
    TmuxScreen screen(dir.path(), "sh -c 'echo $$ > pid; exec " + std::string(CODEMEND_BINARY) + " < keys'");
    int keys = ::open(dir.file("keys").c_str(), O_WRONLY);  // waits for the program's shell to open it
    ASSERT_GE(keys, 0);
    auto feed = [&](const std::string& bytes) {
      ASSERT_EQ(::write(keys, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
    feed("data\r");
    ASSERT_TRUE(row_becomes(screen, 5, kLevelRow)) << screen.row(5);
    screen.send_text("ZQXJBOARD");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(screen.row(5), kLevelRow);
    if (end == 0) {
      feed("4");
      ASSERT_TRUE(row_becomes(screen, 9, row_with(10, "? ")));
      feed("0,0\rQ");
    } else {
      ::kill(std::atoi(read_file(dir.file("pid")).c_str()), end);
    }
    bool ended = screen.wait_for_end();
    ::close(keys);  // only now: the end of the keys would end the program too
    ASSERT_TRUE(ended || screen.wait_for_end());
    EXPECT_EQ(screen.exit_status(), end == 0 ? 0 : 128 + end);
    for (const auto& line : screen.lines()) EXPECT_EQ(line.find("BOARD"), std::string::npos) << line;
    screen.send_text("AFTER");  // the terminal echoes again once the program has ended
    EXPECT_TRUE(screen.wait_for_text("AFTER"));
  }
}

TEST_F(TerminalKinds, AfterAStopTheShellsNextOutputStartsOnARowOfItsOwn) {
  ::mkdir(dir.file("long").c_str(), 0755);
  write_data_set(dir.file("long"), sized_for_build(200'000), 1'000);
  struct Case {
    const char* name;
    std::function<void(TmuxScreen&)> reach;
    int row;  // the program's last row, which the shell must leave as it is
  };
  const Case cases[] = {
      {"at a question",
       [](TmuxScreen& screen) {
         screen.enter_line("data");
         ASSERT_TRUE(row_becomes(screen, 5, kLevelRow));
       },
       5},
      {"at the closing prompt",
       [](TmuxScreen& screen) {
         screen.enter_line("no\\such");
         ASSERT_TRUE(screen.wait_for_text("Hit any key to return to system"));
       },
       9},
      {"during a pass",
       [](TmuxScreen& screen) {
         screen.enter_line("long");
         ASSERT_TRUE(row_becomes(screen, 5, kLevelRow));
         screen.send_keys({"4"});
         ASSERT_TRUE(row_becomes(screen, 9, row_with(10, "? ")));
         screen.enter_line("12,34");
         screen.enter_line("0,0");
         ASSERT_TRUE(row_becomes(screen, 13, kConfirmationRow));
         screen.send_keys({"C"});
         ASSERT_TRUE(screen.wait_until([](TmuxScreen& s) { return !s.row(18).empty(); }));
       },
       18},
  };
  for (const Case& c : cases) {
    for (int number : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(number));
      TmuxScreen screen(dir.path(), "sh -c 'echo $$ > pid; exec " + std::string(CODEMEND_BINARY) +
                                        "'; s=$?; echo NEXT; (exit $s)");
      ASSERT_TRUE(screen.wait_for_text("Enter drive/path"));
      c.reach(screen);
      std::string last_row = screen.row(c.row);
      ::kill(std::atoi(read_file(dir.file("pid")).c_str()), number);
      ASSERT_TRUE(screen.wait_for_end());
      EXPECT_EQ(screen.exit_status(), 128 + number);
      ASSERT_TRUE(screen.wait_for_text("NEXT"));
      auto lines = screen.lines();
      auto next = std::find(lines.begin(), lines.end(), "NEXT");
      ASSERT_NE(next, lines.end()) << "NEXT shares a row with the program's text";
      EXPECT_GT(next - lines.begin() + 1, c.row);
      if (c.row != 18)
        EXPECT_EQ(screen.row(c.row), last_row);
      else
        EXPECT_TRUE(std::regex_match(screen.row(18), std::regex(" {10}[0-9]+"))) << screen.row(18);
    }
  }
}

}  // namespace
}  // namespace codemend::testing
