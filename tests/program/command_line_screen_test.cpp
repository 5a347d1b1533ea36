// The command line on a real terminal: a lone --help or --version prints its text where the
// shell left the cursor and leaves the terminal's modes alone; any other line runs the dialogue.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/process.h"

namespace codemend::testing {
namespace {

TEST(CommandLineScreen, ALoneOptionPrintsBelowTheShellsTextAndKeepsTheModes) {
  struct Case {
    const char* option;
    std::string first_line;
  };
  const Case cases[] = {
      {"--help", "Usage: codemend [--help | --version]"},
      {"--version", "codemend 1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    TempDir dir;
    // The program's own status is handed on past the second look at the modes.
    TmuxScreen screen(dir.path(), "echo before; stty -g > modes.before; " + std::string(CODEMEND_BINARY) +
                                      " " + c.option + "; status=$?; stty -g > modes.after; (exit $status)");
    ASSERT_TRUE(screen.wait_for_end());
    EXPECT_EQ(screen.exit_status(), 0);
    EXPECT_EQ(screen.row(1), "before") << "nothing cleared";
    EXPECT_EQ(screen.row(2), c.first_line);
    EXPECT_TRUE(screen.cursor().visible);
    EXPECT_EQ(read_file(dir.file("modes.after")), read_file(dir.file("modes.before")));
    std::filesystem::remove(dir.file("modes.before"));
    std::filesystem::remove(dir.file("modes.after"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no file created";
  }
}

TEST(CommandLineScreen, AnOptionWithMoreArgumentsRunsTheDialogue) {
  TempDir dir;
  ::mkdir(dir.file("empty").c_str(), 0755);
  TmuxScreen screen(dir.path(), std::string(CODEMEND_BINARY) + " --help extra");
  ASSERT_TRUE(screen.wait_until(
      [](TmuxScreen& s) { return s.row(5) == "         Enter drive/path of your PAF data files:"; }));
  EXPECT_TRUE(screen.row(1).empty());
  screen.enter_line("empty");
  ASSERT_TRUE(screen.wait_for_text("<R>enter or <Q>uit ?"));
  screen.enter_line("q");
  ASSERT_TRUE(screen.wait_for_end());
  EXPECT_EQ(screen.exit_status(), 0);
  EXPECT_TRUE(file_exists(dir.file("empty/indiv2.dat")));
}

}  // namespace
}  // namespace codemend::testing
