// Signals sent to the running program, redirected both ways: the terminating ones stop it
// between two records, the interrupt is the break only during line entry, and a closed
// output pipe does not end a pass.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "support/data_set.h"
#include "support/live_program.h"

namespace codemend::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kLongIndividual = sized_for_build(100'000);  // a pass long enough to be caught in its middle
constexpr int kMarriage = 1'000;
const std::string kLevelQuestion = "Change Names in Level <3> or Level <4> ? ";
const std::string kConfirmation = "<C>ontinue or <Q>uit ? ";

class Signals : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir(dir.file("data").c_str(), 0755); }
  void write_data(int individual_records) {
    records = individual_records;
    write_data_set(dir.file("data"), records, kMarriage);
  }
  DataSetState state() { return inspect_data_set(dir.file("data"), records, kMarriage); }
  // Answers the dialogue up to the confirmation question.
  void reach_confirmation(LiveProgram& program) {
    program.type("data\r4");
    ASSERT_TRUE(program.wait_for_output("If less than 5 then enter 0,0 "));
    program.type("12,34\r0,0\r");
    ASSERT_TRUE(program.wait_for_output(kConfirmation));
  }
  // Confirms, then waits until the individual pass has written its first record.
  void start_pass(LiveProgram& program) {
    program.type("C");
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!individual_pass_begun(dir.file("data")) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
  }
  TempDir dir;
  int records = 0;
};

TEST_F(Signals, TerminationStopsBetweenRecordsWithTheSignalsStatus) {
  for (int number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(number);
    write_data(kLongIndividual);
    LiveProgram program(dir.path());
    reach_confirmation(program);
    start_pass(program);
    program.signal(number);
    EXPECT_EQ(program.wait(), 128 + number);
    DataSetState after = state();
    EXPECT_TRUE(after.sound());
    EXPECT_GT(after.individual.rewritten, 0);
    EXPECT_GT(after.individual.original, 0) << "the pass was to be stopped in its middle";
    EXPECT_EQ(program.output().find(" in module "), std::string::npos) << "a stop is no error";
  }
}

TEST_F(Signals, TerminationAtAQuestionLeavesTheFilesAlone) {
  write_data(100);
  LiveProgram program(dir.path());
  program.type("data\r");
  ASSERT_TRUE(program.wait_for_output(kLevelQuestion));
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(), 128 + SIGTERM);
  EXPECT_TRUE(state().untouched());
}

TEST_F(Signals, InterruptAtTheKeyQuestionsAndDuringThePassesIsDropped) {
  write_data(kLongIndividual);
  LiveProgram program(dir.path());
  program.type("data\r");
  ASSERT_TRUE(program.wait_for_output(kLevelQuestion));
  program.signal(SIGINT);
  std::this_thread::sleep_for(50ms);
  program.type("4");
  ASSERT_TRUE(program.wait_for_output("If less than 5 then enter 0,0 "));
  program.type("12,34\r0,0\r");
  ASSERT_TRUE(program.wait_for_output(kConfirmation));
  program.signal(SIGINT);
  std::this_thread::sleep_for(50ms);
  start_pass(program);
  for (int i = 0; i < 5; ++i) {
    program.signal(SIGINT);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(program.wait(), 0);
  EXPECT_TRUE(state().complete());
  EXPECT_EQ(program.output().find("*Break*"), std::string::npos);
}

TEST_F(Signals, InterruptDuringLineEntryIsTheBreakEnd) {
  write_data(100);
  {
    LiveProgram program(dir.path());  // at the path prompt, part of a path typed
    ASSERT_TRUE(program.wait_for_output("Enter drive/path of your PAF data files: "));
    program.type("da");
    std::this_thread::sleep_for(50ms);
    program.signal(SIGINT);
    EXPECT_EQ(program.wait(), 130);
    EXPECT_TRUE(program.output().ends_with("*Break*")) << program.output();
  }
  {
    LiveProgram program(dir.path());  // at a pair line
    program.type("data\r4");
    ASSERT_TRUE(program.wait_for_output("If less than 5 then enter 0,0 \r\n\r\n         ? "));
    program.type("12,");
    std::this_thread::sleep_for(50ms);
    program.signal(SIGINT);
    EXPECT_EQ(program.wait(), 130);
    EXPECT_TRUE(program.output().ends_with("*Break*")) << program.output();
  }
  EXPECT_TRUE(state().untouched());
}

TEST_F(Signals, TerminatingSignalsThatTheCallerIgnoredStayIgnored) {
  // As nohup and a background job of sh leave them: during line entry, at a key question and
  // in the middle of a pass they do nothing, and the run completes.
  constexpr int kIgnored[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
  auto send_all = [&](LiveProgram& program) {
    for (int number : kIgnored) program.signal(number);
    std::this_thread::sleep_for(50ms);
  };
  write_data(kLongIndividual);
  LiveProgram program(dir.path(), LiveProgram::Output::kFile, [&] {
    for (int number : kIgnored) ::signal(number, SIG_IGN);
  });
  program.type("data\r4");
  ASSERT_TRUE(program.wait_for_output("If less than 5 then enter 0,0 "));
  program.type("12,");
  send_all(program);
  program.type("34\r0,0\r");
  ASSERT_TRUE(program.wait_for_output(kConfirmation));
  send_all(program);
  start_pass(program);
  send_all(program);
  EXPECT_EQ(program.wait(), 0);
  EXPECT_TRUE(state().complete());
  EXPECT_EQ(program.output().find("*Break*"), std::string::npos);
}

TEST_F(Signals, AClosedOutputPipeDoesNotEndThePasses) {
  write_data(sized_for_build(40'000));  // its progress lines fill the output buffer many times over
  LiveProgram program(dir.path(), LiveProgram::Output::kPipeClosedByReader);
  program.type(rewrite_script("data"));
  EXPECT_EQ(program.wait(), 0);
  EXPECT_TRUE(state().complete());
}

}  // namespace
}  // namespace codemend::testing
