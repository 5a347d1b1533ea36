// Every way out of a run: what each end writes, that the files are closed, and its exit status.
#include "dialogue/program_ends.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <new>
#include <string>

#include "runtime/run_time_error.h"
#include "support/script_input.h"

namespace codemend::testing {
namespace {

// Redirected standard output kept in memory.
class HeldOutput : public ByteOutput {
 public:
  void write(std::string_view bytes) override { text += bytes; }
  std::string text;
};

TEST(ProgramEnds, EachEndWritesItsTextClosesTheFilesAndGivesItsStatus) {
  struct Case {
    const char* name;
    std::function<void()> steps;
    int status;
    std::string output_ends_with;  // a report line's address varies, so only its start is checked
    std::string output_has;
  };
  const Case cases[] = {
      {"orderly end", [] { end_program(); }, 0, "", ""},
      {"redirected input used up at a key question", [] { throw InputEnded{}; }, 0, "", ""},
      {"fatal end", [] { raise_error(kPathNotFound); }, kPathNotFound, "\r\n",
       "\r\nPath not found in module"},
      {"memory run out during the run", [] { throw std::bad_alloc(); }, kOutOfMemory, "\r\n",
       "\r\nOut of memory in module CODEMEND at address "},
      {"break end", [] { throw BreakRequested{}; }, 130, "*Break*", "*Break*"},
      {"stop by SIGTERM", [] { throw StopRequested{SIGTERM}; }, 128 + SIGTERM, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptInput input("");
    HeldOutput output;
    ConsoleSetup setup;
    setup.stdin_redirected = true;
    setup.stdout_redirected = true;
    setup.input = &input;
    setup.output = &output;
    int closes = 0;
    int status;
    {
      Console console(setup);
      status = run_to_an_end(
          console, [&closes] { ++closes; }, c.steps);
    }
    EXPECT_EQ(status, c.status);
    EXPECT_GE(closes, 1) << "every end closes the files";
    EXPECT_TRUE(output.text.ends_with(c.output_ends_with)) << output.text;
    EXPECT_NE(output.text.find(c.output_has), std::string::npos) << output.text;
  }
}

}  // namespace
}  // namespace codemend::testing
