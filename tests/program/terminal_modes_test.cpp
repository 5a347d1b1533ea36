// The terminal under the program stopped, continued, resized and ended: while it is stopped,
// and after every end, the terminal is in its normal mode; when it goes on, or the window
// changes, the screen is drawn again whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "runtime/run_time_error.h"
#include "support/process.h"

namespace codemend::testing {
namespace {

constexpr const char* kLauncherVariable = "CODEMEND_TEST_JOB_PID_FILE";

// Runs the program the way a shell with job control runs a command: as a process group of
// its own in the terminal's foreground, so that a stop signal really stops it. Writes the
// program's process id to the file named by the variable and ends with its exit code.
[[noreturn]] void launch_as_job(const char* pid_file) {
  ::signal(SIGTTOU, SIG_IGN);  // handing the terminal over from the background
  pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(0, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::execl(CODEMEND_BINARY, CODEMEND_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(child, child);
  std::ofstream(pid_file) << child;
  int status = 0;
  ::waitpid(child, &status, 0);
  ::tcsetpgrp(0, ::getpgrp());
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// This test program doubles as the launcher when the variable is set.
[[maybe_unused]] const bool kLauncher = [] {
  if (const char* pid_file = std::getenv(kLauncherVariable)) launch_as_job(pid_file);
  return false;
}();

// The process's state letter from /proc: R, S, T (stopped) and so on.
char process_state(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/stat");
  std::string skip;
  char state = '?';
  status >> skip >> skip >> state;  // the name holds no blank here
  return state;
}

// Whether the terminal the process reads from echoes and edits lines itself: its normal mode.
bool terminal_in_normal_mode(pid_t pid) {
  int fd = ::open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(), O_RDWR | O_NOCTTY);
  termios modes{};
  bool normal = fd >= 0 && ::tcgetattr(fd, &modes) == 0 && (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
  if (fd >= 0) ::close(fd);
  return normal;
}

// Writes over the screen behind the program's back, so that only a redraw brings it back.
void scribble_on_terminal(pid_t pid) {
  int fd = ::open(("/proc/" + std::to_string(pid) + "/fd/1").c_str(), O_WRONLY | O_NOCTTY);
  std::string scribble = "\033[H\033[2JSCRIBBLE";
  [[maybe_unused]] auto written = ::write(fd, scribble.data(), scribble.size());
  ::close(fd);
}

const std::string kPromptRow = "         Enter drive/path of your PAF data files:";

class TerminalModes : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir(dir.file("data").c_str(), 0755); }
  // The process id of the program in the pane, once it shows the path prompt.
  pid_t start(TmuxScreen& screen) {
    EXPECT_TRUE(screen.wait_for_text("Enter drive/path"));
    return std::atoi(read_file(dir.file("pid")).c_str());
  }
  std::string as_job() {
    return std::string(kLauncherVariable) + "=" + dir.file("pid") + " /proc/" + std::to_string(::getpid()) +
           "/exe";
  }
  std::string plain() { return "sh -c 'echo $$ > " + dir.file("pid") + "; exec " + CODEMEND_BINARY + "'"; }
  TempDir dir;
};

TEST_F(TerminalModes, StoppedTheTerminalIsNormalAndContinuedAllIsDrawnAgain) {
  TmuxScreen screen(dir.path(), as_job());
  pid_t pid = start(screen);
  ASSERT_GT(pid, 0);
  ASSERT_FALSE(terminal_in_normal_mode(pid));
  EXPECT_TRUE(screen.keypad_keys_on());
  screen.send_text("da");
  ASSERT_TRUE(screen.wait_until([](TmuxScreen& s) { return s.row(5) == kPromptRow + " da"; }));

  ::kill(pid, SIGTSTP);
  ASSERT_TRUE(screen.wait_until([&](TmuxScreen&) { return process_state(pid) == 'T'; }));
  EXPECT_TRUE(terminal_in_normal_mode(pid));
  EXPECT_TRUE(screen.cursor().visible) << "the cursor is given back while stopped";
  EXPECT_FALSE(screen.keypad_keys_on()) << "and the keypad as the shell had it";
  scribble_on_terminal(pid);
  ASSERT_TRUE(screen.wait_for_text("SCRIBBLE"));

  ::kill(pid, SIGCONT);
  ASSERT_TRUE(screen.wait_until([](TmuxScreen& s) { return s.row(5) == kPromptRow + " da"; }))
      << screen.row(5);
  EXPECT_NE(screen.row(1), "SCRIBBLE");
  EXPECT_FALSE(terminal_in_normal_mode(pid));
  EXPECT_TRUE(screen.keypad_keys_on()) << "the keypad's keys on again";
  screen.send_text("ta");  // raw mode again: the program echoes each key once, in place
  EXPECT_TRUE(screen.wait_until([](TmuxScreen& s) { return s.row(5) == kPromptRow + " data"; }))
      << screen.row(5);
  screen.send_keys({"C-c"});
  ASSERT_TRUE(screen.wait_for_text("Hit any key to return to system"));
}

TEST_F(TerminalModes, AStopThatTheSystemRefusesLeavesTheProgramWorking) {
  // Started by a shell without job control, the program's process group has no parent
  // outside it in the session, and the system drops the stop.
  TmuxScreen screen(dir.path(), plain());
  pid_t pid = start(screen);
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTSTP);
  struct timespec pause {
    0, 200'000'000
  };
  nanosleep(&pause, nullptr);
  if (process_state(pid) == 'T') {
    EXPECT_TRUE(terminal_in_normal_mode(pid));
    ::kill(pid, SIGCONT);
  }
  ASSERT_TRUE(screen.wait_until([&](TmuxScreen&) { return process_state(pid) != 'T'; }));
  EXPECT_TRUE(screen.wait_until([&](TmuxScreen&) { return !terminal_in_normal_mode(pid); }))
      << "a working program keeps the terminal raw";
  screen.send_text("data");
  EXPECT_TRUE(screen.wait_until([](TmuxScreen& s) { return s.row(5) == kPromptRow + " data"; }))
      << screen.row(5);
}

TEST_F(TerminalModes, AResizedWindowIsDrawnAgainClipped) {
  TmuxScreen screen(dir.path(), plain());
  pid_t pid = start(screen);
  ASSERT_GT(pid, 0);
  scribble_on_terminal(pid);
  ASSERT_TRUE(screen.wait_for_text("SCRIBBLE"));
  screen.resize(40, 20);
  ASSERT_TRUE(screen.wait_until([](TmuxScreen& s) { return s.row(5) == kPromptRow.substr(0, 40); }))
      << screen.row(5);
  EXPECT_EQ(screen.row(1), "");
  screen.resize(80, 25);
  EXPECT_TRUE(screen.wait_until([](TmuxScreen& s) { return s.row(5) == kPromptRow; })) << screen.row(5);
  auto cursor = screen.cursor();
  EXPECT_EQ(cursor.row, 5);
  EXPECT_EQ(cursor.column, 51);
}

// The first child of a process, 0 when it has none.
pid_t child_of(pid_t parent) {
  std::string id = std::to_string(parent);
  return std::atoi(read_file("/proc/" + id + "/task/" + id + "/children").c_str());
}

TEST_F(TerminalModes, EveryEndGivesTheTerminalBackInItsNormalMode) {
  ::mkdir(dir.file("empty").c_str(), 0755);
  struct Case {
    const char* name;
    std::function<void(TmuxScreen&, pid_t)> end;
    int status;
  };
  auto answer_closing_prompt = [](TmuxScreen& screen) {
    ASSERT_TRUE(screen.wait_for_text("Hit any key to return to system"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    screen.send_keys({"x"});
  };
  const Case cases[] = {
      {"quit",
       [](TmuxScreen& screen, pid_t) {
         screen.enter_line("empty");
         ASSERT_TRUE(screen.wait_for_text("<R>enter or <Q>uit ?"));
         screen.send_keys({"q", "Enter"});
       },
       0},
      {"fatal error",
       [&](TmuxScreen& screen, pid_t) {
         screen.enter_line("no\\such");
         answer_closing_prompt(screen);
       },
       kPathNotFound},
      {"break",
       [&](TmuxScreen& screen, pid_t) {
         screen.send_keys({"C-c"});
         answer_closing_prompt(screen);
       },
       130},
      {"SIGTERM", [](TmuxScreen&, pid_t program) { ::kill(program, SIGTERM); }, 128 + SIGTERM},
      {"SIGHUP", [](TmuxScreen&, pid_t program) { ::kill(program, SIGHUP); }, 128 + SIGHUP},
      {"SIGSEGV", [](TmuxScreen&, pid_t program) { ::kill(program, SIGSEGV); }, 128 + SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pane's shell stays on the terminal after the program, and tells its modes.
    TmuxScreen screen(dir.path(), "echo $$ > " + dir.file("pid") + "; " + CODEMEND_BINARY);
    pid_t shell = start(screen);
    pid_t program = child_of(shell);
    ASSERT_GT(program, 0);
    ASSERT_FALSE(terminal_in_normal_mode(shell));
    c.end(screen, program);
    ASSERT_TRUE(screen.wait_for_end());
    EXPECT_EQ(screen.exit_status(), c.status);
    EXPECT_TRUE(terminal_in_normal_mode(shell));
    EXPECT_TRUE(screen.cursor().visible);
  }
}

}  // namespace
}  // namespace codemend::testing
