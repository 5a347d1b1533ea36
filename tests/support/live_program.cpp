/*
 * Starts the built program as a child whose input is a pipe and whose output goes to a file, or to
 * a pipe with no reader left. The test writes to the input pipe, sends signals and polls the
 * output file until a text appears or a deadline passes. The child is reaped once, in wait or in
 * the destructor, and a shared flag tells the destructor whether that is still to be done.
 */
#include "support/live_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <stdexcept>

namespace codemend::testing {
namespace {

void pause_briefly() {
  struct timespec pause {
    0, 5'000'000
  };
  nanosleep(&pause, nullptr);
}

}  // namespace

LiveProgram::LiveProgram(const std::string& directory, Output output, const std::function<void()>& in_child) {
  ::signal(SIGPIPE, SIG_IGN);  // typing at a program that has ended must not end the test
  // The output pair stays at -1 when a file is used, which tells the parent below that there is no
  // second pipe to close.
  int in[2], out[2] = {-1, -1};
  // Close-on-exec drops the original pipe ends when the program takes over, while the copies dup2
  // makes on 0 and 1 stay open.
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (output == Output::kPipeClosedByReader && ::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();                  // no controlling terminal: the screen lives in memory only
    ::signal(SIGPIPE, SIG_DFL);  // as a shell would leave it
    int file = ::open(io_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in[0], 0);
    ::dup2(output == Output::kFile ? file : out[1], 1);
    if (in_child) in_child();
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execl(CODEMEND_BINARY, CODEMEND_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  input_ = in[1];
  if (out[0] >= 0) {
    ::close(out[0]);  // the reader goes away before anything is written
    ::close(out[1]);
  }
}

LiveProgram::~LiveProgram() {
  if (input_ >= 0) ::close(input_);
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void LiveProgram::type(const std::string& bytes) {
  [[maybe_unused]] auto written = ::write(input_, bytes.data(), bytes.size());
}

void LiveProgram::signal(int number) { ::kill(pid_, number); }

bool LiveProgram::wait_for_output(const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pause_briefly();
  }
  return true;
}

int LiveProgram::wait(std::chrono::milliseconds limit) {
  // A reaped child cannot be waited for again, so later calls give the remembered status.
  if (reaped_) return status_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      reaped_ = true;
      return status_ = -1;
    }
    pause_briefly();
  }
  reaped_ = true;
  // An exit code of 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  return status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string LiveProgram::output() const { return read_file(io_.file("out")); }

}  // namespace codemend::testing
