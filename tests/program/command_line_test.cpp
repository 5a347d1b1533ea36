// The real program as a script sees it: the exit status of each way a run ends, and the
// command line (a lone --help or --version answered, everything else ignored).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/run_time_error.h"
#include "support/data_set.h"
#include "support/process.h"

namespace codemend::testing {
namespace {

// Runs the program with redirected input and checks its exit status, its output and the files it
// leaves. The fixture gives each test a new temporary directory holding "data" and "empty", and
// each table of cases drives a loop that starts a new process per row. Answering q at the
// not-found question in "empty" creates indiv2.dat, so that file shows whether the dialogue ran.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(dir.file("data").c_str(), 0755);
    ::mkdir(dir.file("empty").c_str(), 0755);
  }
  TempDir dir;
};

TEST_F(CommandLine, EachEndHasItsExitStatus) {
  struct Case {
    const char* name;
    std::string input;
    int status;
  };
  // In "data\r412,34\r0,0\rC" the 4 answers the level question without Enter, 12,34 is the pair,
  // 0,0 ends the entry and C confirms. Input that ends at a one-key question gives status 0, but a
  // line cut off before its carriage return is an error. 130 is the customary 128 plus 2, the
  // number of SIGINT.
  const Case cases[] = {
      {"Q at the not-found question", "empty\rQ\r", 0},
      {"Q at the confirmation", "data\r412,34\r0,0\rQ", 0},
      {"a complete run", rewrite_script("data"), 0},
      {"input ending at the level question", "data\r", 0},
      {"input ending at the confirmation", "data\r412,34\r0,0\r", 0},
      {"a missing directory", "no/such\r", kPathNotFound},
      {"a drive letter", "C:\\PAF\r", kDeviceUnavailable},
      {"input ending inside a line", "data\r412,3", kInputPastEndOfFile},
      {"a code desired out of range", "data\r412,40000\r0,0\rC", kOverflow},
      {"Ctrl-C in a line", "da\x03", 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_data_set(dir.file("data"), 3, 3);  // every record holds the code 12 again
    EXPECT_EQ(run_redirected(dir.path(), c.input).exit_status, c.status);
  }
}

TEST_F(CommandLine, ALoneHelpOrVersionAnswersAndRunsNothing) {
  struct Case {
    const char* option;
    std::string first_line;
  };
  const Case cases[] = {
      {"--help", "Usage: codemend [--help | --version]\n"},
      {"--version", "codemend 1.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    // Keys that would create empty/indiv2.dat if the dialogue ran.
    ProcessResult result = run_redirected(dir.path(), "empty\rq\r", {c.option});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.output.substr(0, c.first_line.size()), c.first_line);
    // The dialogue's output ends its lines with carriage returns, so finding none shows that no
    // part of it was printed.
    EXPECT_EQ(result.output.find('\r'), std::string::npos) << "plain lines, no screen";
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("empty")));
  }
  EXPECT_NE(run_redirected(dir.path(), "", {"--help"}).output.find("no other arguments"), std::string::npos);
}

TEST_F(CommandLine, EveryOtherCommandLineIsIgnored) {
  const std::string keys = "empty\rq\r";
  const std::string plain = run_redirected(dir.path(), keys).output;
  ASSERT_NE(plain.find("PAF data not found in empty\\"), std::string::npos) << plain;
  // Two options together are no longer a lone option, and an empty string still counts as an
  // argument.
  const std::vector<std::string> lines[] = {
      {"--help", "extra"}, {"--version", "--help"}, {"-h"}, {"--HELP"}, {"--help="}, {"data"}, {""},
  };
  for (const auto& arguments : lines) {
    SCOPED_TRACE(arguments[0]);
    // The run before, the plain one included, left this file behind; without removing it the next
    // run would not meet the directory that produced the plain output.
    std::filesystem::remove(dir.file("empty/indiv2.dat"));
    ProcessResult result = run_redirected(dir.path(), keys, arguments);
    EXPECT_EQ(result.output, plain);
    EXPECT_EQ(result.exit_status, 0);
  }
}

}  // namespace
}  // namespace codemend::testing
