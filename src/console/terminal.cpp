// The terminal: raw mode through termios, drawing through its terminfo description.
#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "console/display.h"
#include "console/signals.h"
#include "console/terminfo.h"

namespace codemend {
namespace {

// Writes all of `bytes` to `fd`, as far as the descriptor takes them.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed terminal takes nothing more; the program goes on
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The cursor style that gives the terminal's own default back (Se would name one fixed
// shape instead, whatever the user had).
constexpr int kTerminalDefaultStyle = 0;

// A terminfo string capability, or "" when the terminal has none.
std::string capability(const char* name) { return terminfo::string(name); }

// The control strings of the terminal on `fd`, from terminfo, else plain ANSI.
TerminalStrings terminal_strings(int fd, bool utf8) {
  TerminalStrings s;
  s.utf8 = utf8;
  bool known = terminfo::load(fd);
  std::string cup = known ? capability("cup") : "";
  if (cup.empty()) {
    s.cursor_address = [](int row, int column) {
      return "\033[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    };
    s.cursor_style = [](int style) { return "\033[" + std::to_string(style) + " q"; };
    s.clear = "\033[H\033[2J";
    s.normal_attributes = "\033[m";
    s.hide_cursor = "\033[?25l";
    s.show_cursor = "\033[?25h";
    s.start_cursor_style = s.cursor_style(kTerminalDefaultStyle);
    s.margins_off = "\033[?7l";
    s.margins_on = "\033[?7h";
    return s;
  }
  s.cursor_address = [cup](int row, int column) { return terminfo::with_parameters(cup, row, column); };
  if (std::string style = capability("Ss"); !style.empty()) {
    s.cursor_style = [style](int shape) { return terminfo::with_parameters(style, shape); };
    s.start_cursor_style = s.cursor_style(kTerminalDefaultStyle);
  }
  s.clear = capability("clear");
  s.normal_attributes = capability("sgr0");
  s.hide_cursor = capability("civis");
  s.show_cursor = capability("cnorm");
  s.very_visible_cursor = capability("cvvis");
  s.margins_off = capability("rmam");
  s.margins_on = capability("smam");
  s.wrap_glitch = terminfo::flag("xenl");
  return s;
}

// The terminal's key strings, with the keys they stand for.
std::vector<KeyString> terminal_key_strings() {
  std::vector<KeyString> keys;
  for (const auto& entry : key_capabilities())
    if (std::string bytes = capability(entry.name); !bytes.empty()) keys.push_back({bytes, entry.key});
  return keys;
}

// The size of the terminal on `fd`; 25 rows or 80 columns where it says nothing (or 0).
std::pair<int, int> terminal_size(int fd) {
  winsize size{};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) size = {};
  return {size.ws_row > 0 ? size.ws_row : 25, size.ws_col > 0 ? size.ws_col : 80};
}

// The screen drawn on a terminal.
class TerminalDisplay : public Display {
 public:
  TerminalDisplay(int fd, TerminalStrings strings, const std::string& keypad_off)
      : fd_(fd),
        strings_(std::move(strings)),
        restore_bytes_(strings_.start_cursor_style + strings_.show_cursor + keypad_off) {}

  void draw(const Screen& screen) override {
    auto [rows, columns] = terminal_size(fd_);
    write_all(fd_, render(last_, screen, rows, columns, strings_));
  }
  void redraw_all() override { last_.drawn = false; }
  void beep() override { write_all(fd_, "\a"); }
  // The cursor as found; after a stop also a line end, since the shell takes the terminal
  // back at once and its next output is to start on a fresh row.
  void restore() override { write_all(fd_, restore_bytes_ + (stop_signal() ? "\r\n" : "")); }
  // What gives the terminal's cursor and keypad back, for the signal handlers too.
  const std::string& restore_bytes() const { return restore_bytes_; }

 private:
  int fd_;
  TerminalStrings strings_;
  std::string restore_bytes_;
  Frame last_;
};

// Standard output redirected to a file or a pipe.
class DescriptorOutput : public ByteOutput {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override { write_all(fd_, bytes); }

 private:
  int fd_;
};

// Keys from standard input: the terminal's keyboard in its raw mode, or a file or a pipe.
class DescriptorInput : public ByteInput {
 public:
  explicit DescriptorInput(int fd) : fd_(fd) {}
  int read(std::uint8_t* bytes, int size, int timeout_ms) override {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return 0;  // time out, or a signal to look at
    ssize_t got = ::read(fd_, bytes, static_cast<std::size_t>(size));
    if (got < 0) return (errno == EINTR || errno == EAGAIN) ? 0 : -1;
    return got == 0 ? -1 : static_cast<int>(got);
  }

 private:
  int fd_;
};

// The terminal's working mode, kept where the continue handler can set it again, and the
// bytes that turn its keypad's keys on again after a stop has turned them off.
int working_fd = -1;
termios working_modes{};
int keypad_fd = -1;
char keypad_on_bytes[32];
std::size_t keypad_on_length = 0;

// Enters the working mode (async-signal-safe: used after a stop too).
void enter_working_mode() {
  if (working_fd >= 0) ::tcsetattr(working_fd, TCSADRAIN, &working_modes);
  if (keypad_fd >= 0) {
    [[maybe_unused]] auto written = ::write(keypad_fd, keypad_on_bytes, keypad_on_length);
  }
}

// Keeps the keypad's bytes for a continue, and sends them now.
void turn_keypad_on(int fd, const std::string& bytes) {
  keypad_on_length = std::min(bytes.size(), sizeof keypad_on_bytes);
  std::memcpy(keypad_on_bytes, bytes.data(), keypad_on_length);
  write_all(fd, bytes);
  keypad_fd = fd;
}

// Raw mode: every key as it is typed, no echo, no signal keys, no translation.
termios raw_from(const termios& normal) {
  termios raw = normal;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// The terminal's modes while keys come from elsewhere: the keyboard is not used, so what is
// typed must not be echoed over the screen.
termios without_echo(const termios& normal) {
  termios quiet = normal;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  return quiet;
}

class Devices : public ConsoleDevices {
 public:
  explicit Devices(bool utf8) {
    setup_.utf8 = utf8;
    setup_.stdin_redirected = !::isatty(0);
    setup_.stdout_redirected = !::isatty(1);
    int screen_fd = find_screen();
    auto [rows, columns] = terminal_size(screen_fd);
    ScreenSize size = bounded_screen_size(rows, columns);
    setup_.rows = size.rows;
    setup_.columns = size.columns;
    // Everything that allocates comes before the terminal is changed, so that running out of
    // memory here leaves it as it was.
    input_ = std::make_unique<DescriptorInput>(0);
    setup_.input = input_.get();
    if (setup_.stdout_redirected) {
      output_ = std::make_unique<DescriptorOutput>(1);
      setup_.output = output_.get();
    }
    // The terminal whose modes change: the keyboard, else the screen when keys come from elsewhere.
    int modes_fd = setup_.stdin_redirected ? screen_fd : 0;
    std::string keypad_on, keypad_off;
    if (screen_fd >= 0) {
      TerminalStrings strings = terminal_strings(screen_fd, utf8);
      if (!setup_.stdin_redirected) {
        setup_.key_strings = terminal_key_strings();
        keypad_on = capability("smkx");
        keypad_off = capability("rmkx");
      }
      auto display = std::make_unique<TerminalDisplay>(screen_fd, std::move(strings), keypad_off);
      // The way back is registered before the terminal is changed.
      install_signal_handlers({modes_fd, display->restore_bytes()});
      display_ = std::move(display);
      setup_.display = display_.get();
    } else {
      install_signal_handlers({modes_fd, ""});
    }
    take_terminal(modes_fd);
    if (!setup_.stdin_redirected && screen_fd >= 0) turn_keypad_on(screen_fd, keypad_on);
  }

  ~Devices() override {
    restore_terminal_modes();
    working_fd = -1;
    keypad_fd = -1;
    set_raw_mode_hook(nullptr);
    restore_signal_handlers();
    if (tty_fd_ >= 0) ::close(tty_fd_);
  }

  ConsoleSetup setup() override { return setup_; }

 private:
  // The terminal the screen is drawn on: standard output, or the controlling terminal
  // when only standard output is redirected; none when neither stream is the console.
  int find_screen() {
    if (!setup_.stdout_redirected) return 1;
    if (setup_.stdin_redirected) return -1;
    tty_fd_ = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    return tty_fd_;
  }

  // The terminal on `fd` in its working mode: raw when the keys come from it, else silent.
  void take_terminal(int fd) {
    const termios* found = terminal_modes_as_found();
    if (fd < 0 || found == nullptr) return;
    working_modes = setup_.stdin_redirected ? without_echo(*found) : raw_from(*found);
    working_fd = fd;
    set_raw_mode_hook(enter_working_mode);
    enter_working_mode();
  }

  ConsoleSetup setup_;
  int tty_fd_ = -1;
  std::unique_ptr<Display> display_;
  std::unique_ptr<ByteInput> input_;
  std::unique_ptr<ByteOutput> output_;
};

}  // namespace

std::unique_ptr<ConsoleDevices> open_console_devices(bool utf8) { return std::make_unique<Devices>(utf8); }

std::unique_ptr<ByteOutput> descriptor_output(int fd) { return std::make_unique<DescriptorOutput>(fd); }

}  // namespace codemend
