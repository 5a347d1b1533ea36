// The program started with standard input, output or error closed: nothing it opens later is
// taken for one of them, so the dialogue never lands in a data file.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/run_time_error.h"
#include "support/data_set.h"
#include "support/process.h"

namespace codemend::testing {
namespace {

constexpr int kRecords = 200;

class ClosedDescriptors : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(data()); }
  std::string data(const std::string& name = "") {
    return dir.file("data") + (name.empty() ? "" : "/" + name);
  }
  TempDir dir;
};

// Closes the given standard descriptors in the child, as `<&-`, `>&-` and `2>&-` do.
std::function<void()> closing(std::vector<int> descriptors) {
  return [descriptors] {
    for (int fd : descriptors) ::close(fd);
  };
}

TEST_F(ClosedDescriptors, TheDataFilesStayExactWhateverIsClosed) {
  struct Case {
    const char* shell;
    std::vector<int> closed;
  };
  const Case cases[] = {
      {"<&-", {0}},
      {">&-", {1}},
      {"2>&-", {2}},
      {"<&- >&-", {0, 1}},
      {"<&- 2>&-", {0, 2}},
      {">&- 2>&-", {1, 2}},
      {"<&- >&- 2>&-", {0, 1, 2}},
  };
  for (const Case& c : cases) {
    bool has_keys = c.closed.front() != 0;  // with standard input closed there are no keys
    for (const char* answer : {"Q", "C"}) {
      SCOPED_TRACE(std::string(c.shell) + ", answer " + answer);
      write_data_set(data(), kRecords, kRecords);
      const std::string individual = read_file(data("indiv2.dat"));
      const std::string marriage = read_file(data("marr2.dat"));
      std::string script = "data\r412,34\r0,0\r" + std::string(answer);
      ProcessResult result = run_redirected(dir.path(), script, {}, closing(c.closed));
      // Without keys the path prompt meets the end of the input.
      EXPECT_EQ(result.exit_status, has_keys ? 0 : kInputPastEndOfFile);
      if (has_keys && std::string(answer) == "C") {
        EXPECT_TRUE(inspect_data_set(data(), kRecords, kRecords).complete())
            << "every record rewritten exactly";
      } else {
        EXPECT_TRUE(read_file(data("indiv2.dat")) == individual) << "indiv2.dat untouched";
        EXPECT_TRUE(read_file(data("marr2.dat")) == marriage) << "marr2.dat untouched";
      }
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data()), {}), 2) << "no file made";
    }
  }
}

TEST_F(ClosedDescriptors, WhenNoneCanBeMadeValidNothingIsDone) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer runtime itself cannot start with room for two descriptors";
#endif
  // Descriptors 1 and 2 closed, and room for two descriptors only: the loader uses 1 and
  // gives it back, the program's /dev/null takes it, and 2 can then not be had.
  auto starved = [] {
    ::close(1);
    ::close(2);
    rlimit two{2, 2};
    ::setrlimit(RLIMIT_NOFILE, &two);
  };
  ProcessResult result = run_redirected(dir.path(), "data\r412,34\r0,0\rC", {}, starved);
  EXPECT_EQ(result.exit_status, 1) << "its own status, not the loader's 127";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data()), {}), 0) << "no data file made";
}

}  // namespace
}  // namespace codemend::testing
