// The program on terminals of odd sizes and kinds, through a pseudo-terminal of its own: every
// size ends in a defined way, a huge one costs no more than a normal one, a screen too short for
// the progress rows changes nothing, and the cursor is given back in the terminal's own style.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "runtime/run_time_error.h"
#include "support/process.h"

namespace codemend::testing {
namespace {

using namespace std::chrono_literals;

// Texts as the terminal is sent them: a closing blank changes no cell and is not sent.
const std::string kPathPrompt = "Enter drive/path of your PAF data files:";
const std::string kClosingPrompt = "Hit any key to return to system";

class TerminalSize : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(write_sample_data(dir.file("data"))); }
  // Answers the closing prompt with one key once its pause is over.
  static void answer_closing_prompt(PtyProgram& program) {
    std::this_thread::sleep_for(400ms);
    program.type("x");
  }
  TempDir dir;
};

TEST_F(TerminalSize, EverySizeEndsInADefinedWayWithTheTerminalGivenBack) {
  struct Case {
    int rows;
    int columns;
    bool dialogue_works;
  };
  const Case cases[] = {
      {1, 1, false},  // the first step that cannot be done: the path prompt's move, error 5
      {1, 80, false},
      {25, 1, false},
      {0, 0, true},  // no size reported: the reference screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.columns) + " columns");
    PtyProgram program(dir.path(), c.rows, c.columns);
    if (c.dialogue_works) {
      ASSERT_TRUE(program.wait_for_output(kPathPrompt));
      program.type("da\x03");  // Ctrl-C: the break end and its closing prompt
      ASSERT_TRUE(program.wait_for_output(kClosingPrompt));
    } else if (c.rows == 1 && c.columns == 80) {
      EXPECT_TRUE(program.wait_for_output(kClosingPrompt));  // the one row shows the last text written
    }
    // The closing prompt, drawn clipped where it does not fit, takes one key after its pause.
    for (int key = 0; key < 20 && !program.wait_for_end(300ms); ++key) program.type("x");
    EXPECT_EQ(program.output().find(kPathPrompt) != std::string::npos, c.dialogue_works);
    EXPECT_EQ(program.wait(), c.dialogue_works ? 130 : kIllegalFunctionCall) << program.output();
    EXPECT_TRUE(program.terminal_in_normal_mode());
  }
}

TEST_F(TerminalSize, AHugeTerminalCostsNoMoreThanANormalOneAndEchoesAtOnce) {
  PtyProgram program(dir.path(), 20000, 20000);
  ASSERT_TRUE(program.wait_for_output(kPathPrompt));
  std::size_t before = program.output().size();
  auto typed = std::chrono::steady_clock::now();
  program.type("abc");
  ASSERT_TRUE(program.wait_for_output("abc", 1s, before));
  EXPECT_LT(std::chrono::steady_clock::now() - typed, 200ms);
  EXPECT_LT(program.peak_memory_kib(), 32 * 1024);
  program.type("\x03");
  ASSERT_TRUE(program.wait_for_output(kClosingPrompt));
  answer_closing_prompt(program);
  EXPECT_EQ(program.wait(), 130);
}

TEST_F(TerminalSize, AScreenTooShortForTheProgressRowsRaisesFiveBeforeAnyRecordIsWritten) {
  const std::string individual = read_file(dir.file("data/indiv2.dat"));
  const std::string marriage = read_file(dir.file("data/marr2.dat"));
  struct Case {
    int rows;
    bool fits;
  };
  for (const Case& c : {Case{18, false}, Case{19, true}}) {  // row 19 is the last row of 19, the key line off
    SCOPED_TRACE(c.rows);
    write_file(dir.file("data/indiv2.dat"), individual);
    write_file(dir.file("data/marr2.dat"), marriage);
    PtyProgram program(dir.path(), c.rows, 80);
    ASSERT_TRUE(program.wait_for_output(kPathPrompt));
    program.type("data\r4");
    ASSERT_TRUE(program.wait_for_output("If less than 5 then enter 0,0"));
    program.type("12,34\r0,0\r");
    ASSERT_TRUE(program.wait_for_output("<C>ontinue or <Q>uit ?"));
    program.type("C");
    if (c.fits) {
      EXPECT_EQ(program.wait(), 0);
      EXPECT_NE(read_file(dir.file("data/indiv2.dat")), individual);
      EXPECT_NE(read_file(dir.file("data/marr2.dat")), marriage);
      continue;
    }
    ASSERT_TRUE(program.wait_for_output(kClosingPrompt));
    EXPECT_NE(program.output().find("Illegal function call in module CODEMEND at address "),
              std::string::npos);
    EXPECT_EQ(read_file(dir.file("data/indiv2.dat")), individual);
    EXPECT_EQ(read_file(dir.file("data/marr2.dat")), marriage);
    answer_closing_prompt(program);
    EXPECT_EQ(program.wait(), kIllegalFunctionCall);
  }
}

TEST_F(TerminalSize, TheEndGivesTheCursorBackInTheTerminalsOwnStyle) {
  // xterm's Se would name a steady block; an unknown terminal takes the plain ANSI strings.
  for (const char* term : {"xterm-256color", "tmux-256color", "no-such-terminal"}) {
    SCOPED_TRACE(term);
    PtyProgram program(dir.path(), 25, 80, term);
    ASSERT_TRUE(program.wait_for_output(kPathPrompt));
    program.type("\x03");
    ASSERT_TRUE(program.wait_for_output(kClosingPrompt));
    answer_closing_prompt(program);
    EXPECT_EQ(program.wait(), 130);
    std::string end = program.output().substr(program.output().rfind(kClosingPrompt));
    EXPECT_NE(end.find("\033[0 q"), std::string::npos);
    EXPECT_EQ(program.output().find("\033[2 q"), std::string::npos);
  }
}

}  // namespace
}  // namespace codemend::testing
