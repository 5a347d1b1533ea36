// Test support: the built program as a live process, typed at through a pipe and signalled
// while it works, with its output in a file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "support/process.h"

namespace codemend::testing {

class LiveProgram {
 public:
  enum class Output { kFile, kPipeClosedByReader };

  // Starts the program in `directory` with a pipe as standard input and no controlling terminal;
  // `in_child` runs in the new process just before the program takes it over.
  explicit LiveProgram(const std::string& directory, Output output = Output::kFile,
                       const std::function<void()>& in_child = {});
  ~LiveProgram();  // kills a program still running
  LiveProgram(const LiveProgram&) = delete;
  LiveProgram& operator=(const LiveProgram&) = delete;

  void type(const std::string& bytes);
  void signal(int number);
  // Waits until standard output holds `text`; false when the time ran out first.
  bool wait_for_output(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Waits for the end: the exit code, or 128 + the signal; -1 (and the program killed) after `limit`.
  int wait(std::chrono::milliseconds limit = std::chrono::seconds(30));
  std::string output() const;
  pid_t pid() const { return pid_; }

 private:
  TempDir io_;
  pid_t pid_ = -1;
  int input_ = -1;
  int status_ = -1;
  bool reaped_ = false;
};

}  // namespace codemend::testing
