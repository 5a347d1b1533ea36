// The whole program run with standard input and output redirected: the dialogue's flows,
// the ends, and what they leave in the files.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "runtime/run_time_error.h"
#include "support/process.h"
#include "support/record_bytes.h"

namespace codemend::testing {
namespace {

// The prompts are matched to the byte, including the blank at the end, because the tests compare
// whole outputs built from them.
const std::string kPathPrompt = "Enter drive/path of your PAF data files: ";
const std::string kRetryPrompt = "<R>enter or <Q>uit ? ";

class Program : public ::testing::Test {
 protected:
  // The directory starts out empty, so a test that writes nothing into it gets the not-found
  // answer for the path "data".
  void SetUp() override { ::mkdir(dir.file("data").c_str(), 0755); }
  std::string data(const std::string& name) { return dir.file("data/" + name); }
  TempDir dir;
};

TEST_F(Program, MissingDataIsReportedAndQuitLeavesAnEmptyFile) {
  for (const char* quit : {"Q", "q"}) {
    ProcessResult result = run_redirected(dir.path(), std::string("data\r") + quit + "\r");
    // The typed path comes back as entered, while the message adds a backslash to it. With input Q
    // the output ends after "Q\r\n", so nothing may follow the answer.
    EXPECT_EQ(result.output,
              kPathPrompt + "data\r\nPAF data not found in data\\\r\n" + kRetryPrompt + quit + "\r\n");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_TRUE(file_exists(data("indiv2.dat")));
    EXPECT_EQ(read_file(data("indiv2.dat")), "");
  }
}

TEST_F(Program, RedirectedOutputGetsTheLineFromTheEntryPositionThenTheWholeLine) {
  // Ctrl-K is Home: Enter comes at position 0, so the whole line goes out twice.
  ProcessResult result = run_redirected(dir.path(), "data\x0b\rq\r");
  // Ten characters cover "datadata" and its line end (4 + 4 + 2). The not-found dialogue behind
  // them is not compared here.
  EXPECT_EQ(result.output.substr(0, kPathPrompt.size() + 10), kPathPrompt + "datadata\r\n");
}

TEST_F(Program, OtherAnswersAskAgainAndReenterAsksForThePathAgain) {
  // The whole word "Quit" and an empty line both bring the question back; only the single letter r
  // leads to the path prompt. The second path already ends in a backslash, and the message must
  // not double it.
  ProcessResult result = run_redirected(dir.path(), "data\rQuit\r\rr\rdata\\\rq\r");
  EXPECT_EQ(result.output, kPathPrompt + "data\r\nPAF data not found in data\\\r\n" + kRetryPrompt +
                               "Quit\r\n" + kRetryPrompt + "\r\n" + kRetryPrompt + "r\r\n" + kPathPrompt +
                               "data\\\r\nPAF data not found in data\\\r\n" + kRetryPrompt + "q\r\n");
  EXPECT_EQ(result.exit_status, 0);
}

TEST_F(Program, UnusablePathsEndWithTheReportLine) {
  struct Case {
    std::string path;
    std::string text;
    int status;
  };
  const Case cases[] = {
      {"no\\such\\dir", "Path not found", kPathNotFound},
      {"C:\\PAF", "Device unavailable", kDeviceUnavailable},
  };
  for (const auto& c : cases) {
    ProcessResult result = run_redirected(dir.path(), c.path + "\r");
    // The prompt and path go into the pattern as literal text, so each special character gets a
    // backslash: no\such becomes no\\such. Only the address is left open, as two groups of four
    // hex digits.
    std::regex expected(
        std::regex_replace(kPathPrompt + c.path, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)") +
        "\r\n\r\n" + c.text + " in module CODEMEND at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
    EXPECT_TRUE(std::regex_match(result.output, expected)) << result.output;
    EXPECT_EQ(result.exit_status, c.status);
  }
  EXPECT_FALSE(file_exists(dir.file("no")));
}

TEST_F(Program, InputEndingDuringLineEntryIsInputPastEndOfFileAtTheAddressOfEachEntry) {
  ::mkdir(dir.file("full").c_str(), 0755);
  // Two full records make this directory pass the data check, so the third input gets as far as a
  // pair line: 4 picks the level and "1," is left unfinished.
  write_file(dir.file("full/indiv2.dat"), patterned<std::string>(92, 1) + patterned<std::string>(92, 2));
  const char* inputs[] = {"dat", "data\rr", "full\r41,"};  // the path, the not-found answer, a pair
  const std::regex report("[\\s\\S]*\r\nInput past end of file in module CODEMEND at address "
                          "([0-9A-F]{4}:[0-9A-F]{4})\r\n");
  // A set drops duplicates, so its size equals the number of inputs only if no two entries report
  // the same address.
  std::set<std::string> addresses;
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    ProcessResult result = run_redirected(dir.path(), input);
    // The match points into result.output, so that string must stay alive until the address has
    // been copied into the set.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(result.output, match, report)) << result.output;
    EXPECT_EQ(result.exit_status, kInputPastEndOfFile);
    addresses.insert(match[1]);
  }
  EXPECT_EQ(addresses.size(), std::size(inputs)) << "each entry names its own place";
}

TEST_F(Program, ACompleteRunRewritesBothFiles) {
  std::string individual = patterned<std::string>(92, 1);  // the header record, never touched
  // Each record has four code groups 12 bytes apart: level 3 at 20, 32, 44 and 56, level 4 two
  // bytes further on. Level 3 holds 12 throughout, a code that is on the list of pairs, so a
  // change at the wrong level would show.
  for (int n = 2; n <= 4; ++n) {
    std::string record = patterned<std::string>(92, n);
    for (int group = 0; group < 4; ++group) {
      put_code(record, 20 + 12 * group, 12);               // level 3
      put_code(record, 22 + 12 * group, n == 3 ? 12 : 5);  // level 4
    }
    individual += record;
  }
  // Seven bytes are too few for a record; the pass must leave this tail and the file size as they
  // are.
  individual += "partial";
  std::string marriage = patterned<std::string>(28, 9);
  std::string record = patterned<std::string>(28, 10);
  put_code(record, 15, 5);
  put_code(record, 17, 12);
  marriage += record;
  write_file(data("indiv2.dat"), individual);
  write_file(data("marr2.dat"), marriage);

  // The keys x and z answer neither question and are passed over. 4 chooses the level, the pairs
  // turn 12 into 34 and 5 into -1, 0,0 closes the list and C confirms.
  ProcessResult result = run_redirected(dir.path(), "data\rx412,34\r5,-1\r0,0\rzC");
  EXPECT_EQ(result.exit_status, 0);
  std::string after = read_file(data("indiv2.dat"));
  ASSERT_EQ(after.size(), individual.size());
  std::string expected = individual;
  // Record n starts at (n - 1) * 92, so group 1 of record 3 has its level 4 code at 184 + 22 + 12
  // = 218, where 12 becomes 34.
  for (int n = 2; n <= 4; ++n)
    for (int group = 0; group < 4; ++group)
      put_code(expected, (n - 1) * 92 + 22 + 12 * group, n == 3 ? 34 : -1);
  EXPECT_EQ(after, expected);
  std::string married = read_file(data("marr2.dat"));
  EXPECT_EQ(code_at(married, 28 + 15), 5);   // level 3 left alone
  EXPECT_EQ(code_at(married, 28 + 17), 34);  // level 4 replaced
  EXPECT_NE(result.output.find("You have made the above selections. \r\n"), std::string::npos);
}

TEST_F(Program, QuitAtTheConfirmationLeavesBothFilesAsTheyWere) {
  std::string individual = patterned<std::string>(92, 1) + patterned<std::string>(92, 2);
  // This code matches the pair entered below, so a pass that ran in spite of the Q would change
  // the file.
  put_code(individual, 92 + 22, 12);
  std::string marriage = patterned<std::string>(28, 1) + patterned<std::string>(28, 2);
  write_file(data("indiv2.dat"), individual);
  write_file(data("marr2.dat"), marriage);
  ProcessResult result = run_redirected(dir.path(), "data\r412,34\r0,0\rQ");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(data("indiv2.dat")), individual);
  EXPECT_EQ(read_file(data("marr2.dat")), marriage);
}

}  // namespace
}  // namespace codemend::testing
