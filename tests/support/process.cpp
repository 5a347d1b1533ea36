/*
 * Runs the built program in three settings and reads back what it shows: with input and output in
 * files, on a pseudo-terminal whose bytes are collected, and in a pane of a private tmux server.
 * The first gets its whole input up front and is waited for to its end; the other two are typed at
 * while the program runs and polled against a deadline. The pseudo-terminal class gathers output
 * in one growing buffer that its waits refill, while the tmux class keeps no copy of the screen
 * and asks the server afresh through a shell command.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace codemend::testing {
namespace {

// Quotes a word for the shell.
std::string quoted(const std::string& word) {
  // A quote inside the word closes the quoting, adds an escaped quote and opens it again, so it's
  // becomes 'it'\''s'.
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command and returns its standard output.
std::string shell_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // A pipe that cannot be opened gives an empty string, just like a command that prints nothing.
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, so afterwards the pattern holds the real path.
  std::string pattern = (std::filesystem::temp_directory_path() / "codemend-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a file-system failure there instead of throwing out of
  // the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool write_sample_data(const std::string& directory) {
  std::string command = std::string(CODEMEND_BUILD_DIR) + "/write_sample_data '" + directory + "' >/dev/null";
  return std::system(command.c_str()) == 0;
}

// A file that cannot be opened reads as an empty string; TmuxScreen::ended relies on this before
// the status file exists.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

ProcessResult run_redirected(const std::string& directory, const std::string& input,
                             const std::vector<std::string>& arguments,
                             const std::function<void()>& in_child) {
  TempDir io;
  // The array borrows its pointers from the arguments, which stay alive past the fork, and ends in
  // the null that execv requires.
  std::vector<char*> argv{const_cast<char*>(CODEMEND_BINARY)};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Files on both sides let the parent simply wait: nothing has to be fed to the child, and its
  // output cannot block on a full pipe.
  write_file(io.file("in"), input);
  pid_t child = ::fork();
  if (child == 0) {
    ::setsid();  // no controlling terminal: the screen lives in memory only
    int in = ::open(io.file("in").c_str(), O_RDONLY);
    int out = ::open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::close(in);
    ::close(out);
    // _exit leaves without running the exit handlers or flushing the stdio buffers that the child
    // copied from the test process.
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    if (in_child) in_child();
    ::execv(CODEMEND_BINARY, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ProcessResult result;
  result.output = read_file(io.file("out"));
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

PtyProgram::PtyProgram(const std::string& directory, int rows, int columns, const std::string& term) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
  std::string slave_name = ::ptsname(master_);
  // The size is set before the fork, so the program finds it in place from its start.
  winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
  ::ioctl(master_, TIOCSWINSZ, &size);
  // While this descriptor is open, reads of the master do not fail merely because the program has
  // closed its side.
  slave_ = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ::fcntl(master_, F_SETFL, O_NONBLOCK);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    int terminal = ::open(slave_name.c_str(), O_RDWR);  // the first open makes it the controlling terminal
    ::dup2(terminal, 0);
    ::dup2(terminal, 1);
    ::dup2(terminal, 2);
    ::setenv("TERM", term.c_str(), 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::execl(CODEMEND_BINARY, CODEMEND_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

PtyProgram::~PtyProgram() {
  if (!reaped_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(slave_);
  ::close(master_);
}

// Takes in what the program has sent, so that its writes never wait on a full terminal.
void PtyProgram::drain() {
  char buffer[65536];
  ssize_t n;
  // The master is non-blocking, so the read gives -1 once nothing is waiting and the loop ends.
  while ((n = ::read(master_, buffer, sizeof buffer)) > 0)
    output_.append(buffer, static_cast<std::size_t>(n));
}

void PtyProgram::type(const std::string& bytes) {
  [[maybe_unused]] auto written = ::write(master_, bytes.data(), bytes.size());
}

bool PtyProgram::wait_for_output(const std::string& text, std::chrono::milliseconds limit, std::size_t from) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The comma operator drains before each search. Searching the whole buffer again from the
  // starting offset also finds a text that arrived split over two reads.
  while (drain(), output_.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The poll wakes as soon as bytes arrive, and after 10 ms at the latest, so the deadline is
    // still checked when the program is silent.
    pollfd ready{master_, POLLIN, 0};
    ::poll(&ready, 1, 10);
  }
  return true;
}

const std::string& PtyProgram::output() {
  drain();
  return output_;
}

// Running out of time leaves the program alive and unreaped, so the caller can go on with it; wait
// is the one that kills it.
bool PtyProgram::wait_for_end(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (!reaped_) {
    drain();
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The program may have written between the drain above and its end, so the last bytes are
      // collected here.
      drain();
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    pollfd ready{master_, POLLIN, 0};
    ::poll(&ready, 1, 10);
  }
  return reaped_;
}

int PtyProgram::wait(std::chrono::milliseconds limit) {
  if (wait_for_end(limit)) return status_;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  reaped_ = true;
  return status_ = -1;
}

bool PtyProgram::terminal_in_normal_mode() {
  termios modes{};
  return ::tcgetattr(slave_, &modes) == 0 && (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
}

long PtyProgram::peak_memory_kib() {
  std::istringstream status(read_file("/proc/" + std::to_string(pid_) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  return -1;
}

// The pane's shell runs the command, writes its exit code to the status file and then turns into a
// sleep, which keeps the finished screen readable for up to 120 seconds.
TmuxScreen::TmuxScreen(const std::string& directory, const std::string& command, int columns, int rows) {
  static std::atomic<int> serial{0};
  // The process id separates test processes running side by side, and the serial number separates
  // screens within one process.
  socket_ = "codemend-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
  // The options come before the session, so a program that ends at once still leaves its screen.
  tmux("-f /dev/null start-server \\; set -g remain-on-exit on \\; set -g remain-on-exit-format '' "
       "\\; set -g status off \\; set -g default-terminal tmux-256color \\; new-session -d -x " +
       std::to_string(columns) + " -y " + std::to_string(rows) + " -c " + quoted(directory) + " " +
       quoted(command + "; echo $? > " + status_file() + "; exec sleep 120"));
}

// Where the pane's shell leaves the program's exit status; the pane itself stays as the
// program left it, with the shell silent.
std::string TmuxScreen::status_file() const { return status_dir_.file("status"); }

// The server goes first; the directory with the status file is a member and is removed after this
// body.
TmuxScreen::~TmuxScreen() { tmux("kill-server"); }

// The server, and so every pane, gets its own locale whatever the caller's: C.UTF-8 is there
// on every system, and -u makes tmux itself read and show UTF-8.
std::string TmuxScreen::tmux(const std::string& arguments) {
  return shell_output("env -u LANGUAGE LC_ALL=C.UTF-8 LANG=C.UTF-8 tmux -u -L " + socket_ + " " + arguments +
                      " 2>/dev/null");
}

void TmuxScreen::send_keys(const std::vector<std::string>& keys) {
  std::string words;
  // Each key is quoted by itself, so tmux receives it as an argument of its own.
  for (const auto& key : keys) words += " " + quoted(key);
  tmux("send-keys -t 0" + words);
}

// With -l tmux does not look up key names, so the text Enter is typed as five letters.
void TmuxScreen::send_text(const std::string& text) { tmux("send-keys -t 0 -l " + quoted(text)); }

void TmuxScreen::resize(int columns, int rows) {
  tmux("resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::vector<std::string> TmuxScreen::lines() {
  std::vector<std::string> rows;
  // Cleared cells and written blanks look alike to a user: rows are compared without
  // their trailing blanks.
  std::istringstream pane(tmux("capture-pane -p -t 0"));
  for (std::string line; std::getline(pane, line);) {
    // On a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    rows.push_back(line);
  }
  return rows;
}

std::string TmuxScreen::row(int row) {
  auto all = lines();
  // Row 1 is element 0; a row outside the captured pane gives an empty string.
  return row >= 1 && row <= static_cast<int>(all.size()) ? all[row - 1] : "";
}

bool TmuxScreen::keypad_keys_on() {
  return tmux("display-message -p -t 0 '#{keypad_cursor_flag}'").starts_with("1");
}

TmuxScreen::Cursor TmuxScreen::cursor() {
  std::istringstream fields(tmux("display-message -p -t 0 '#{cursor_y} #{cursor_x} #{cursor_flag}'"));
  Cursor cursor{};
  fields >> cursor.row >> cursor.column >> cursor.visible;
  // tmux counts from 0 and callers from 1: an answer of "4 9 1" becomes row 5, column 10, visible.
  cursor.row += 1;
  cursor.column += 1;
  return cursor;
}

bool TmuxScreen::wait_for_text(const std::string& text, std::chrono::milliseconds limit) {
  return wait_until(
      [&](TmuxScreen& screen) {
        for (const auto& line : screen.lines())
          if (line.find(text) != std::string::npos) return true;
        return false;
      },
      limit);
}

// The test is for content, not existence, because the shell creates the file before echo fills it.
// Even a status of 0 leaves a digit there.
bool TmuxScreen::ended() { return !read_file(status_file()).empty(); }

int TmuxScreen::exit_status() {
  std::string status = read_file(status_file());
  // Until the program has ended there is no status to parse, and -1 says so.
  return status.empty() ? -1 : std::atoi(status.c_str());
}

}  // namespace codemend::testing
