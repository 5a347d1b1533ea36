// Test support: the built program run as a process, and a private tmux server as its terminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace codemend::testing {

// A fresh directory under the system's temporary folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
// Writes the sample data set of `make run` into `directory`; whether it was written.
bool write_sample_data(const std::string& directory);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

struct ProcessResult {
  std::string output;    // standard output
  int exit_status = -1;  // the exit code, or 128 + signal
};

// Runs the program in `directory` with `input` as its standard input and its standard
// output captured (both redirected), with no controlling terminal, given `arguments`; `in_child`
// runs in the new process just before the program takes it over.
ProcessResult run_redirected(const std::string& directory, const std::string& input,
                             const std::vector<std::string>& arguments = {},
                             const std::function<void()>& in_child = {});

// The program on a pseudo-terminal of its own, of any size the kernel takes (0 included), with
// every byte it sends to the terminal kept: for sizes and control strings tmux cannot show.
class PtyProgram {
 public:
  PtyProgram(const std::string& directory, int rows, int columns, const std::string& term = "xterm-256color");
  ~PtyProgram();  // kills a program still running
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  void type(const std::string& bytes);
  // Waits until the terminal has been sent `text` (at `from` or later); false when the time ran out first.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5),
                       std::size_t from = 0);
  const std::string& output();  // everything sent to the terminal so far
  // Waits up to `limit` for the end; returns whether it came.
  bool wait_for_end(std::chrono::milliseconds limit);
  // Waits for the end: the exit code, or 128 + the signal; -1 (and the program killed) after `limit`.
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Whether the terminal echoes and edits lines itself: its normal mode.
  bool terminal_in_normal_mode();
  // The most memory the running program has held, in KiB (its VmHWM).
  long peak_memory_kib();
  pid_t pid() const { return pid_; }

 private:
  void drain();
  int master_ = -1;
  int slave_ = -1;  // held open, so the terminal's modes can be read after the end
  pid_t pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  std::string output_;
};

// The program in a tmux pane of 80 by 25 on a private server.
class TmuxScreen {
 public:
  // Starts `command` (run by the shell) in `directory`.
  TmuxScreen(const std::string& directory, const std::string& command, int columns = 80, int rows = 25);
  ~TmuxScreen();

  void send_keys(const std::vector<std::string>& keys);  // tmux key names
  void send_text(const std::string& text);               // literal text
  void resize(int columns, int rows);                    // the window, as a user drags it
  std::vector<std::string> lines();                      // the pane, a row a string, no trailing blanks
  std::string row(int row);                              // 1-based
  struct Cursor {
    int row;
    int column;
    bool visible;
  };
  Cursor cursor();
  // Whether the terminal's cursor keys are in their application mode (the keypad's keys on).
  bool keypad_keys_on();
  // Waits until `predicate` holds of the screen, or the time runs out; returns whether it held.
  template <typename Predicate>
  bool wait_until(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(5));
  bool wait_for_text(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // True once the program has ended.
  bool ended();
  // Waits until the program has ended; returns whether it did in time.
  bool wait_for_end(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return wait_until([](TmuxScreen& screen) { return screen.ended(); }, limit);
  }
  // Types a line and Enter.
  void enter_line(const std::string& text) {
    send_text(text);
    send_keys({"Enter"});
  }
  int exit_status();

 private:
  std::string tmux(const std::string& arguments);
  std::string status_file() const;
  TempDir status_dir_;
  std::string socket_;
};

template <typename Predicate>
bool TmuxScreen::wait_until(Predicate predicate, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (predicate(*this)) return true;
    struct timespec pause {
      0, 20'000'000
    };
    nanosleep(&pause, nullptr);
  }
  return predicate(*this);
}

}  // namespace codemend::testing
