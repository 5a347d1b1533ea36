// The program on a terminal with its standard output closed (`codemend >&-`): the terminal it
// opens for the screen is not taken for standard output, and the run does its job.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "support/data_set.h"
#include "support/process.h"

namespace codemend::testing {
namespace {

TEST(ClosedOutput, TheScreenIsTheTerminalAndTheRunRewritesBothFiles) {
  constexpr int kRecords = 100;
  TempDir dir;
  ::mkdir(dir.file("data").c_str(), 0755);
  write_data_set(dir.file("data"), kRecords, kRecords);
  TmuxScreen screen(dir.path(), std::string(CODEMEND_BINARY) + " >&-");
  // Standard output is /dev/null now: the prompts go there, and the terminal shows the echo.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  screen.enter_line("data");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  screen.send_keys({"4"});
  screen.enter_line("12,34");
  screen.enter_line("0,0");
  ASSERT_TRUE(screen.wait_for_text("0,0"));
  EXPECT_FALSE(screen.wait_for_text("You have made", std::chrono::milliseconds(300)))
      << "what is written to standard output is not on the screen";
  screen.send_keys({"C"});
  ASSERT_TRUE(screen.wait_for_end());
  EXPECT_EQ(screen.exit_status(), 0);
  EXPECT_TRUE(inspect_data_set(dir.file("data"), kRecords, kRecords).complete());
}

}  // namespace
}  // namespace codemend::testing
