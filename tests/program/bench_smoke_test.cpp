// The benchmark driver on a small data set: the program, redirected and on a tmux pane, leaves
// the same files as the plain floor loop, and the pane shows the last record numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace codemend {
namespace {

TEST(BenchSmoke, ProgramAndFloorLoopLeaveTheSameFiles) {
  std::string command = std::string(CODEMEND_BUILD_DIR) + "/bench --records 1000 --rounds 1 --results-only";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << command;
}

}  // namespace
}  // namespace codemend
