#include "console/signals.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <array>

namespace codemend {
namespace {

volatile std::sig_atomic_t break_flag = 0;
volatile std::sig_atomic_t redraw_flag = 0;
volatile std::sig_atomic_t stop_flag = 0;

// The terminal state as found, for the handlers; fixed before they are installed.
int restore_fd = -1;
termios saved_modes{};
bool have_modes = false;
char restore_bytes[64];
std::size_t restore_length = 0;
void (*raw_mode_hook)() = nullptr;

constexpr std::array kHandledSignals{SIGINT,  SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT, SIGPIPE,
                                     SIGSEGV, SIGBUS,  SIGFPE, SIGILL,   SIGABRT, SIGQUIT};
std::array<struct sigaction, kHandledSignals.size()> saved_actions{};

// Puts the terminal's modes and cursor back (async-signal-safe calls only).
void restore_terminal_now() {
  if (restore_fd < 0) return;
  if (restore_length > 0) {
    [[maybe_unused]] auto written = ::write(restore_fd, restore_bytes, restore_length);
  }
  if (have_modes) ::tcsetattr(restore_fd, TCSADRAIN, &saved_modes);
}

void on_break(int) {
  break_flag = 1;
  signal_arrived_flag = 1;
}
void on_resize(int) {
  redraw_flag = 1;
  signal_arrived_flag = 1;
}
void on_stop_request(int signal) {
  stop_flag = signal;
  signal_arrived_flag = 1;
}

void on_suspend(int);

// Sets the handler of a signal from inside a handler.
void handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// Raw mode again, the stop handler again, and everything drawn again.
void take_terminal_back() {
  handle(SIGTSTP, on_suspend);
  if (raw_mode_hook) raw_mode_hook();
  redraw_flag = 1;
  signal_arrived_flag = 1;
}

// A stop request: leave the terminal as the shell expects it, then really stop, here in the
// handler. The stop is sent with the signal unblocked, so that the terminal is taken back
// when the process goes on: after a continue, and also when the system drops the stop (a
// process group that no shell is watching), which would otherwise leave the program working
// on a terminal in its normal mode.
void on_suspend(int) {
  int saved_errno = errno;
  restore_terminal_now();
  handle(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::kill(::getpid(), SIGTSTP);
  take_terminal_back();
  errno = saved_errno;
}

// Back from a stop that did not pass through the handler above (a SIGSTOP).
void on_continue(int) {
  int saved_errno = errno;
  take_terminal_back();
  errno = saved_errno;
}

// A fault: the terminal back to normal, then die of the same signal.
void on_fatal(int signal) {
  restore_terminal_now();
  std::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The signals whose "ignore", set by the caller (nohup, a background job of sh), is kept.
bool keeps_ignore(int signal) {
  return signal == SIGHUP || signal == SIGINT || signal == SIGQUIT || signal == SIGTERM;
}

// The handler of each signal.
void (*handler_for(int signal))(int) {
  switch (signal) {
    case SIGINT: return on_break;
    case SIGTERM:
    case SIGHUP: return on_stop_request;
    case SIGWINCH: return on_resize;
    case SIGTSTP: return on_suspend;
    case SIGCONT: return on_continue;
    case SIGPIPE: return SIG_IGN;
    default: return on_fatal;
  }
}

}  // namespace

volatile std::sig_atomic_t signal_arrived_flag = 0;

void install_signal_handlers(const TerminalRestore& restore) {
  restore_fd = restore.fd;
  have_modes = restore.fd >= 0 && ::tcgetattr(restore.fd, &saved_modes) == 0;
  restore_length = std::min(restore.bytes.size(), sizeof restore_bytes);
  std::memcpy(restore_bytes, restore.bytes.data(), restore_length);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    int signal = kHandledSignals[i];
    ::sigaction(signal, nullptr, &saved_actions[i]);
    if (keeps_ignore(signal) && saved_actions[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = handler_for(signal);
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a signal must wake a waiting read so the flag is seen at once.
    ::sigaction(signal, &action, nullptr);
  }
}

const termios* terminal_modes_as_found() { return have_modes ? &saved_modes : nullptr; }

void restore_terminal_modes() {
  if (restore_fd >= 0 && have_modes) ::tcsetattr(restore_fd, TCSADRAIN, &saved_modes);
}

void restore_signal_handlers() {
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i)
    ::sigaction(kHandledSignals[i], &saved_actions[i], nullptr);
  restore_fd = -1;
}

// Cleared first, then set again for a stop: a handler that runs in between sets it itself.
void take_signal_arrived() {
  signal_arrived_flag = 0;
  if (stop_flag) signal_arrived_flag = 1;
}

bool take_break() {
  bool was = break_flag != 0;
  break_flag = 0;
  return was;
}

bool take_redraw() {
  bool was = redraw_flag != 0;
  redraw_flag = 0;
  return was;
}

int stop_signal() { return stop_flag; }

void set_raw_mode_hook(void (*enter_raw_mode)()) { raw_mode_hook = enter_raw_mode; }

}  // namespace codemend
