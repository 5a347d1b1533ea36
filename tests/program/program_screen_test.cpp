// The program on a real terminal: tmux at 80 by 25, typed at with send-keys, read back
// cell for cell with capture-pane, with the cursor's place and visibility.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/run_time_error.h"
#include "support/process.h"

namespace codemend::testing {
namespace {

// A row as captured: `text` from `column`, without trailing blanks.
std::string row_with(int column, const std::string& text) {
  // Columns count from 1, so column 10 puts nine blanks before the text.
  std::string row = std::string(column - 1, ' ') + text;
  // For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0: the whole row
  // is erased and the result is empty.
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

bool blank(const std::string& row) { return row.empty(); }

// Keys typed before the closing prompt's short pause has passed are lost: wait it out.
void wait_past_closing_pause() { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }

// Gives each test its own sample data and temporary directory; each test then starts its own
// terminal there, so no screen or file carries over.
class ProgramScreen : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running without its data.
  void SetUp() override { ASSERT_TRUE(write_sample_data(dir.file("data"))); }
  // Waits until row `row` reads exactly `text`.
  bool row_becomes(TmuxScreen& screen, int row, const std::string& text) {
    // Compares the whole row, so `text` must have no trailing blanks; row_with takes them off. The
    // result is false when the wait runs out.
    return screen.wait_until([&](TmuxScreen& s) { return s.row(row) == text; });
  }
  TempDir dir;
};

// The file as a run replacing the level-4 code 12 by 34 must leave it: whole records from
// the second on, codes at `positions`, everything else as it was.
std::string replaced_12_by_34(std::string bytes, int length, std::initializer_list<int> positions) {
  // Starting at `length` skips the first record, and the bound leaves an incomplete last record
  // alone.
  for (std::size_t start = length; start + length <= bytes.size(); start += length) {
    for (int position : positions) {
      // Positions count from 1: position 22 of the second 92-byte record is index 92 + 22 - 1 =
      // 113.
      std::size_t at = start + position - 1;
      // A code takes two bytes, low byte first, so 12 is stored as 12, 0. Checking both bytes
      // keeps a code such as 268, stored as 12, 1, from being changed; the high byte stays 0 for
      // 34.
      if (bytes[at] == 12 && bytes[at + 1] == 0) bytes[at] = 34;
    }
  }
  return bytes;
}

TEST_F(ProgramScreen, ACompleteRunShowsEveryScreenInPlace) {
  // Both files are read before the program starts, because the expected contents are worked out
  // from the originals.
  const std::string individual = read_file(dir.file("data/indiv2.dat"));
  const std::string marriage = read_file(dir.file("data/marr2.dat"));
  TmuxScreen screen(dir.path(), CODEMEND_BINARY);
  const std::string prompt = "Enter drive/path of your PAF data files: ";
  ASSERT_TRUE(row_becomes(screen, 5, row_with(10, prompt))) << screen.row(5);
  for (int row : {1, 2, 3, 4, 6, 24, 25}) EXPECT_TRUE(blank(screen.row(row))) << row;
  auto cursor = screen.cursor();
  EXPECT_EQ(cursor.row, 5);
  // The prompt has 41 characters with its trailing blank and fills columns 10 to 50, which leaves
  // the cursor in column 51.
  EXPECT_EQ(cursor.column, 51);
  EXPECT_TRUE(cursor.visible);

  screen.enter_line("data");
  const std::string level = "Change Names in Level <3> or Level <4> ? ";
  ASSERT_TRUE(row_becomes(screen, 5, row_with(10, level))) << screen.row(5);
  EXPECT_FALSE(screen.cursor().visible);
  // The one-key question takes no notice of Ctrl-C, whereas during line entry it ends the run.
  screen.send_keys({"x", "F1", "Up", "Escape", "C-c"});  // dropped without a trace
  screen.send_keys({"4"});
  ASSERT_TRUE(row_becomes(screen, 5, row_with(10, "Enter name code to be replaced and name code desired")));
  EXPECT_EQ(screen.row(6), row_with(10, "separated by a comma.  You may enter up to 5 pairs."));
  EXPECT_EQ(screen.row(7), row_with(10, "If less than 5 then enter 0,0 "));
  ASSERT_TRUE(row_becomes(screen, 9, row_with(10, "? ")));
  EXPECT_EQ(screen.cursor().row, 9);
  EXPECT_EQ(screen.cursor().column, 12);

  screen.enter_line("12,34");
  screen.enter_line("5");  // one number: asked again
  // The repeated prompt starts in column 1, not 10. Waiting for it first means the rows above are
  // finished when they are checked.
  ASSERT_TRUE(row_becomes(screen, 13, row_with(1, "? ")));
  EXPECT_EQ(screen.row(10), row_with(10, "? 5"));
  EXPECT_TRUE(blank(screen.row(11)));
  EXPECT_EQ(screen.row(12), row_with(1, "Redo from start"));
  screen.enter_line("0,0");
  ASSERT_TRUE(row_becomes(screen, 15, row_with(10, "You have made the above selections. ")));
  EXPECT_TRUE(blank(screen.row(14)));
  EXPECT_EQ(screen.row(16), row_with(10, "<C>ontinue or <Q>uit ? "));
  screen.send_keys({"C"});
  ASSERT_TRUE(screen.wait_for_end());
  EXPECT_EQ(screen.exit_status(), 0);
  // Rows 18 and 19 keep the last record number shown by the individual and the marriage pass. The
  // number is printed with a blank in front, so its digits start in column 11.
  EXPECT_EQ(screen.row(18), row_with(10, " 41 "));
  EXPECT_EQ(screen.row(19), row_with(10, " 25 "));
  EXPECT_EQ(screen.row(16), row_with(10, "<C>ontinue or <Q>uit ? ")) << "the screen stays as it was left";
  EXPECT_TRUE(screen.cursor().visible);
  // Makes sure the sample holds at least one code 12 to replace; otherwise the next comparison
  // would also pass for a run that changed nothing.
  EXPECT_NE(replaced_12_by_34(individual, 92, {22, 34, 46, 58}), individual);
  EXPECT_EQ(read_file(dir.file("data/indiv2.dat")), replaced_12_by_34(individual, 92, {22, 34, 46, 58}));
  EXPECT_EQ(read_file(dir.file("data/marr2.dat")), replaced_12_by_34(marriage, 28, {17}));
}

TEST_F(ProgramScreen, MissingDataThenQuitLeavesTheScreenAsItWas) {
  ::mkdir(dir.file("empty").c_str(), 0755);
  TmuxScreen screen(dir.path(), CODEMEND_BINARY);
  ASSERT_TRUE(screen.wait_for_text("Enter drive/path"));
  screen.enter_line("empty");
  // The question has 21 characters from column 10 on, so its answer is typed in column 31.
  ASSERT_TRUE(row_becomes(screen, 9, row_with(10, "<R>enter or <Q>uit ? ")));
  EXPECT_EQ(screen.row(8), row_with(10, "PAF data not found in empty\\"));
  screen.enter_line("x");  // asked again in place, the answer blanked
  ASSERT_TRUE(
      screen.wait_until([](TmuxScreen& s) { return s.cursor().row == 9 && s.cursor().column == 31; }));
  EXPECT_EQ(screen.row(9), row_with(10, "<R>enter or <Q>uit ? "));
  screen.send_keys({"q", "Enter"});
  ASSERT_TRUE(screen.wait_for_end());
  EXPECT_EQ(screen.exit_status(), 0);
  EXPECT_EQ(screen.row(5), row_with(10, "Enter drive/path of your PAF data files: empty"));
  EXPECT_EQ(screen.row(9), row_with(10, "<R>enter or <Q>uit ? q"));
}

TEST_F(ProgramScreen, ALongPathStartsOnRowNineUnderTheQuestionAndReenterClears) {
  const std::string name(50, 'd');
  ::mkdir(dir.file(name).c_str(), 0755);
  TmuxScreen screen(dir.path(), CODEMEND_BINARY);
  ASSERT_TRUE(screen.wait_for_text("Enter drive/path"));
  screen.enter_line(name);
  ASSERT_TRUE(screen.wait_for_text("<R>enter"));
  EXPECT_EQ(screen.row(8), row_with(10, "PAF data not found in"));
  const std::string path = name + "\\";
  // The message ends in column 31, and the 51 characters of the path would run to column 82, so
  // the path starts afresh in column 1 of row 9. The question then covers columns 10 to 30: the
  // first 9 characters of the path stay in front of it and those from index 30 on follow it.
  EXPECT_EQ(screen.row(9), path.substr(0, 9) + "<R>enter or <Q>uit ? " + path.substr(30));
  EXPECT_EQ(screen.cursor().row, 9);
  EXPECT_EQ(screen.cursor().column, 31);
  screen.send_keys({"r", "Enter"});
  // Row 9 held the question and the path, so its becoming empty shows that the screen has been
  // cleared.
  ASSERT_TRUE(screen.wait_until([](TmuxScreen& s) { return s.row(9).empty(); }));
  for (int row = 1; row <= 25; ++row) {
    if (row == 5) continue;
    EXPECT_TRUE(blank(screen.row(row))) << row;
  }
  EXPECT_EQ(screen.row(5), row_with(10, "Enter drive/path of your PAF data files:"));
  EXPECT_EQ(screen.cursor().column, 51);
}

TEST_F(ProgramScreen, TheLineEditorOnARealTerminal) {
  TmuxScreen screen(dir.path(), CODEMEND_BINARY);
  ASSERT_TRUE(screen.wait_for_text("Enter drive/path"));
  screen.send_text("abc");
  // Home and Right put the cursor on b, and with insertion on the X gives aXbc. Left goes back to
  // the X and ends insertion, so the next three characters replace X, b and c. Were insertion
  // still on, Xbc would remain after them.
  screen.send_keys({"Home", "Right", "IC"});
  screen.send_text("X");
  screen.send_keys({"Left"});
  screen.send_text("Y\u00e9\u2591");  // é and ░ are code page 437 characters, typed as UTF-8
  ASSERT_TRUE(
      row_becomes(screen, 5, row_with(10, "Enter drive/path of your PAF data files: aY\u00e9\u2591")));
  // The first Ctrl-T shows the key row in row 25 and the second takes it away, with the line being
  // typed left in place.
  screen.send_keys({"C-t"});
  ASSERT_TRUE(
      row_becomes(screen, 25, "1       2       3       4       5       6       7       8       9       10"));
  screen.send_keys({"C-t"});
  ASSERT_TRUE(row_becomes(screen, 25, ""));
  screen.send_keys({"Escape"});  // alone: erases the line once the short wait has passed
  ASSERT_TRUE(row_becomes(screen, 5, row_with(10, "Enter drive/path of your PAF data files:")));
  EXPECT_EQ(screen.cursor().column, 51);
  // From column 51, 30 characters fit up to column 80 and the other 10 go to row 6, with the
  // cursor after them in column 11.
  screen.send_text(std::string(40, 'w'));  // runs past column 80 onto row 6
  ASSERT_TRUE(row_becomes(screen, 6, std::string(10, 'w')));
  EXPECT_EQ(screen.cursor().row, 6);
  EXPECT_EQ(screen.cursor().column, 11);
  screen.send_keys({"C-c"});
  ASSERT_TRUE(row_becomes(screen, 6, std::string(10, 'w') + "*Break*"));
}

TEST_F(ProgramScreen, AFatalErrorShowsTheReportAndWaitsForOneKey) {
  TmuxScreen screen(dir.path(), CODEMEND_BINARY);
  ASSERT_TRUE(screen.wait_for_text("Enter drive/path"));
  screen.enter_line("no\\such");
  ASSERT_TRUE(screen.wait_for_text("Hit any key to return to system"));
  EXPECT_EQ(screen.row(6), row_with(1, ""));
  // The first 44 characters run up to the word "address"; the address after it is left out of the
  // comparison.
  EXPECT_EQ(screen.row(7).substr(0, 44), "Path not found in module CODEMEND at address");
  EXPECT_TRUE(blank(screen.row(8)));
  EXPECT_EQ(screen.row(9), row_with(1, "Hit any key to return to system"));
  screen.send_keys({"a"});  // typed during the pause: lost
  wait_past_closing_pause();
  // Had the early key been kept, it would have answered the prompt and the program would have
  // ended by now.
  EXPECT_FALSE(screen.ended());
  screen.send_keys({"b"});
  ASSERT_TRUE(screen.wait_for_end());
  EXPECT_EQ(screen.exit_status(), kPathNotFound);
}

// The names of the files held open by the programs running in `directory`.
std::string open_files_in(const std::string& directory) {
  std::string names;
  // Matches the exact process name, which may find copies started by other tests; the working
  // directory then picks out the right one.
  FILE* pids = ::popen("pgrep -x codemend", "r");
  char pid[32];
  while (pids && std::fgets(pid, sizeof pid, pids)) {
    std::string proc = "/proc/" + std::string(pid, std::strcspn(pid, "\n"));
    // A process can end between pgrep and these reads. With an error code the calls return an
    // empty path or an end iterator instead of throwing.
    std::error_code ignored;
    // The link in /proc gives the resolved path, and the comparison is by text, so `directory`
    // must itself be free of symbolic links.
    if (std::filesystem::read_symlink(proc + "/cwd", ignored) != directory) continue;
    for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ignored))
      names += std::filesystem::read_symlink(entry.path(), ignored).string() + "\n";
  }
  if (pids) ::pclose(pids);
  return names;
}

TEST_F(ProgramScreen, OverflowInThePassIsReportedWithTheFilesAlreadyClosed) {
  std::string before = read_file(dir.file("data/indiv2.dat"));
  TmuxScreen screen(dir.path(), CODEMEND_BINARY);
  ASSERT_TRUE(screen.wait_for_text("Enter drive/path"));
  screen.enter_line("data");
  ASSERT_TRUE(screen.wait_for_text("Change Names"));
  screen.send_keys({"4"});
  ASSERT_TRUE(row_becomes(screen, 9, row_with(10, "? ")));
  // Entry accepts 40000; the overflow comes only in the pass, when the first code 12 is to be
  // replaced.
  screen.enter_line("12,40000");
  screen.enter_line("0,0");
  ASSERT_TRUE(screen.wait_for_text("<C>ontinue"));
  screen.send_keys({"c"});
  ASSERT_TRUE(screen.wait_for_text("Hit any key to return to system"));
  EXPECT_EQ(screen.row(20).substr(0, 38), "Overflow in module CODEMEND at address");
  EXPECT_EQ(screen.row(18), row_with(10, " 2 ")) << "record 2 holds the first code 12";
  // Must come before the next check: an empty list would also lack indiv2.dat and so prove
  // nothing. The program is waiting at the closing prompt, which leaves time to look at its
  // descriptors.
  EXPECT_NE(open_files_in(dir.path()), "") << "the program is still running";
  EXPECT_EQ(open_files_in(dir.path()).find("indiv2.dat"), std::string::npos);
  EXPECT_EQ(read_file(dir.file("data/indiv2.dat")), before) << "the failing record is not written";
  wait_past_closing_pause();
  screen.send_keys({"Enter"});
  ASSERT_TRUE(screen.wait_for_end());
  EXPECT_EQ(screen.exit_status(), kOverflow);
}

TEST_F(ProgramScreen, WithOneStreamRedirectedThereIsNoClosingPrompt) {
  write_file(dir.file("script"), "no\\such\r");
  struct Case {
    std::string command;
    std::string report_file;
  };
  // The shell in the terminal carries out the redirection, so just one of the two streams leaves
  // the terminal in each case.
  const Case cases[] = {
      {std::string(CODEMEND_BINARY) + " > out", "out"},  // the screen on the terminal, the report in out
      {std::string(CODEMEND_BINARY) + " < script", ""},  // keys from the script, the report on the screen
  };
  for (const auto& c : cases) {
    TmuxScreen screen(dir.path(), c.command);
    if (c.report_file.empty()) {
      ASSERT_TRUE(screen.wait_for_end());
      EXPECT_EQ(screen.row(7).substr(0, 44), "Path not found in module CODEMEND at address");
      // The program has ended and the screen no longer changes, so one look without waiting is
      // enough.
      EXPECT_FALSE(screen.wait_for_text("Hit any key", std::chrono::milliseconds(0)));
    } else {
      // The prompt went to the file; the screen shows only the echo of the typing.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // With the prompt in the file there is no text on the terminal to wait for, hence the fixed
      // pause before typing.
      screen.enter_line("no\\such");
      ASSERT_TRUE(screen.wait_for_end());
      std::string report = read_file(dir.file(c.report_file));
      EXPECT_NE(report.find("\r\nPath not found in module CODEMEND at address "), std::string::npos)
          << report;
      EXPECT_EQ(report.find("Hit any key"), std::string::npos);
    }
    EXPECT_EQ(screen.exit_status(), kPathNotFound);
  }
}

TEST_F(ProgramScreen, CtrlCDuringLineEntryIsTheBreakEnd) {
  TmuxScreen screen(dir.path(), CODEMEND_BINARY);
  ASSERT_TRUE(screen.wait_for_text("Enter drive/path"));
  screen.send_text("dat");
  screen.send_keys({"C-c"});
  ASSERT_TRUE(screen.wait_for_text("Hit any key to return to system"));
  // The break mark follows the typed text on the same row, and the closing prompt comes directly
  // below, without the report line that a run-time error shows.
  EXPECT_EQ(screen.row(5), row_with(10, "Enter drive/path of your PAF data files: dat*Break*"));
  EXPECT_EQ(screen.row(6), row_with(1, "Hit any key to return to system"));
  // The pause that discards early keys applies to this ending too, so Enter sent at once would be
  // lost and the wait for the end would fail.
  wait_past_closing_pause();
  screen.send_keys({"Enter"});
  ASSERT_TRUE(screen.wait_for_end());
  EXPECT_EQ(screen.exit_status(), 130);
}

}  // namespace
}  // namespace codemend::testing
