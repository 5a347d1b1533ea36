// The selection dialogue's screens, with the keys from a script and the screen in memory.
#include "dialogue/selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "dialogue/program_ends.h"
#include "support/fake_file_system.h"
#include "support/screen_rows.h"
#include "support/script_input.h"

namespace codemend::testing {
namespace {

// A row as it stands on the 80-column screen: `text` from `column`.
std::string row_with(int column, const std::string& text) {
  // Columns count from 1, so column 10 means nine blanks before the text.
  return padded(std::string(column - 1, ' ') + text);
}

// Runs the dialogue over an open record file in a fake file system. The console outlives select(),
// so a test can read the screen after the dialogue has returned. Members are declared so that
// `file` goes before `fs`, and `console` before `input`, when they are destroyed.
class Selection : public ::testing::Test {
 protected:
  // Runs the dialogue on `script`; the selection, or none when it ended the program.
  std::optional<ReplacementSelection> select(const std::string& script) {
    input = std::make_unique<ScriptInput>(script);
    ConsoleSetup setup;
    setup.stdin_redirected = true;  // keys from the script, the screen in memory only
    setup.input = input.get();
    console = std::make_unique<Console>(setup);
    try {
      // Quitting and running out of keys both come back as no selection, so a test that cares
      // which one happened must check something more, such as whether the file was closed.
      return select_replacements(*console, file);
    } catch (const OrderlyEnd&) { return std::nullopt; } catch (const InputEnded&) {
      return std::nullopt;
    }
  }
  std::string row(int row) { return row_text(console->screen(), row); }

  void SetUp() override {
    fs.add_directory("DATA");
    // 184 bytes make two records of 92.
    fs.add_file("DATA/indiv2.dat", std::vector<std::byte>(184, std::byte{1}));
    file.open_record_file("DATA\\indiv2.dat", 1, 92);
  }

  FakeFileSystem fs;
  RecordFile file{fs};
  std::unique_ptr<ScriptInput> input;
  std::unique_ptr<Console> console;
};

TEST_F(Selection, TheLevelQuestionDropsEveryOtherKeyAndEchoesNothing) {
  // The keys 9, x, Enter, Esc, Ctrl-C and NUL are dropped, and 3 is taken. NUL is added as a
  // character because inside the literal it would end the string. An immediate 0,0 then gives a
  // selection with no pairs.
  auto selection = select(std::string("9x\r\x1b\x03") + '\0' + "3" + "0,0\rC");
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->level, "3");
  EXPECT_EQ(selection->pairs.pair_count, 0);
}

TEST_F(Selection, ConfirmationStandsOneEmptyRowBelowTheLastPairLine) {
  const char* pairs[] = {"1,2\r", "3,4\r", "5,6\r", "7,8\r", "9,10\r"};
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    std::string script = "4";
    for (int i = 0; i < k; ++i) script += pairs[i];
    // A fifth pair fills the list and ends the questions by itself, so a 0,0 after it would be
    // read as keys for the confirmation.
    if (k < 5) script += "0,0\r";
    auto selection = select(script + "C");
    ASSERT_TRUE(selection);
    // For one pair, rows 9 and 10 hold the pair and the 0,0, row 11 is empty and the question
    // stands on row 13. Five pairs fill rows 9 to 13 and put it on row 16.
    int lines = k < 5 ? k + 1 : 5;  // the ending 0,0 takes a row of its own
    EXPECT_EQ(selection->pairs.pair_count, k);
    EXPECT_EQ(row(5), row_with(10, "Enter name code to be replaced and name code desired"));
    EXPECT_EQ(row(6), row_with(10, "separated by a comma.  You may enter up to 5 pairs."));
    EXPECT_EQ(row(7), row_with(10, "If less than 5 then enter 0,0 "));
    EXPECT_EQ(row(8), padded(""));
    EXPECT_EQ(row(9), row_with(10, "? 1,2"));
    EXPECT_EQ(row(9 + lines), padded(""));
    EXPECT_EQ(row(10 + lines), row_with(10, "You have made the above selections. "));
    EXPECT_EQ(row(11 + lines), row_with(10, "<C>ontinue or <Q>uit ? "));
    EXPECT_EQ(console->screen().row(), 11 + lines);
    // The question starts at column 10 and is 23 characters long with its final blank, so the
    // cursor waits at 33.
    EXPECT_EQ(console->screen().column(), 33);
    EXPECT_TRUE(file.is_open());
  }
}

TEST_F(Selection, ARejectedLineIsAskedAgainAtColumnOneBelowItsMessages) {
  // The first 4 answers the level question, so the first pair line is 40000%,1. That line, the
  // lone 5 and the lone 0 are refused; 7,8 is stored, 0,0 ends the list and a small c confirms.
  auto selection = select("440000%,1\r5\r7,8\r0\r0,0\rc");
  ASSERT_TRUE(selection);
  EXPECT_EQ(row(9), row_with(10, "? 40000%,1"));
  EXPECT_EQ(row(10), padded(""));
  EXPECT_EQ(row(11), padded("Type mismatch"));
  EXPECT_EQ(row(12), padded("Redo from start"));
  EXPECT_EQ(row(13), padded("? 5"));
  EXPECT_EQ(row(14), padded(""));
  EXPECT_EQ(row(15), padded("Redo from start"));
  EXPECT_EQ(row(16), padded("? 7,8"));
  EXPECT_EQ(row(17), row_with(10, "? 0")) << "the next pair starts at column 10 again";
  EXPECT_EQ(row(19), padded("Redo from start"));
  EXPECT_EQ(row(20), padded("? 0,0"));
  EXPECT_EQ(row(22), row_with(10, "You have made the above selections. "));
  // Refused lines take up no place in the list, so 7,8 is the first pair and the only one.
  EXPECT_EQ(selection->pairs.pair_count, 1);
  EXPECT_EQ(selection->pairs.pairs[0].from_code, 7);
  EXPECT_EQ(selection->pairs.pairs[0].to_code, 8);
}

TEST_F(Selection, QuitClosesTheFileAndEnds) {
  for (const char* quit : {"Q", "q"}) {
    // The round before closed the file, and the dialogue needs it open again.
    if (!file.is_open()) file.open_record_file("DATA\\indiv2.dat", 1, 92);
    // The x is no answer to the confirmation and must be dropped, leaving the quit key to end the
    // dialogue.
    EXPECT_FALSE(select(std::string("41,2\r0,0\rx") + quit));
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(fs.count(Call::kPwrite), 0);
  }
}

}  // namespace
}  // namespace codemend::testing
