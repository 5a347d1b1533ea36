#include "console/console.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "runtime/number_display.h"
#include "runtime/run_time_error.h"
#include "console/signals.h"

namespace codemend {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDrawInterval = std::chrono::milliseconds(33);  // at most 30 frames a second
constexpr int kEscapeWaitMs = 30;   // how long a lone Esc waits for the rest of a sequence
constexpr int kIdleWaitMs = 50;     // how long a poll that finds no key waits for one
constexpr std::size_t kOutputChunk = 1 << 16;
constexpr int kWritesPerClockReading = 16;

// Characters the keyboard sends that stand for no key (the 101-key keyboard's markers).
bool discarded_character(std::uint8_t code) { return code == 253 || code == 224 || code == 240; }

}  // namespace

void RedirectedOutput::put_char(std::uint8_t code) {
  pending_ += static_cast<char>(code);
  ++column_;
  if (pending_.size() >= kOutputChunk) flush();
}

void RedirectedOutput::put_text(std::string_view text) {
  pending_ += text;
  column_ += static_cast<int>(text.size());
  if (pending_.size() >= kOutputChunk) flush();
}

void RedirectedOutput::line_end() {
  pending_ += "\r\n";
  column_ = 1;
  if (pending_.size() >= kOutputChunk) flush();
}

void RedirectedOutput::flush() {
  std::string_view bytes = pending_;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a closed output takes nothing more; the work goes on
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  pending_.clear();
}

Console::Console(const ConsoleSetup& setup)
    : setup_(setup),
      screen_(setup.rows, setup.columns),
      scratch_(setup.rows, setup.columns),
      redirected_(setup.output_fd, setup.columns),
      decoder_(setup.key_strings, setup.utf8) {}

Console::~Console() { redirected_.flush(); }

TextOutput& Console::out() {
  if (setup_.stdout_redirected) return redirected_;
  return screen_;
}

void Console::clear_screen() {
  screen_.clear_screen();
  after_write();
}

void Console::move_cursor(int row, int column, ErrorSite where) {
  screen_.move_cursor(row, column, where);
  after_write();
}

void Console::write_text(std::string_view text) {
  codemend::write_text(out(), text);
  after_write();
}

void Console::write_line(std::string_view text) {
  codemend::write_line(out(), text);
  after_write();
}

void Console::tab_to(int column) {
  codemend::tab_to(out(), column);
  after_write();
}

void Console::write_number(float value) {
  write_item(out(), number_text(value));
  out().line_end();
  after_write();
}

std::string Console::read_line(std::string_view prompt) {
  write_raw(out(), prompt);
  Screen& echo = setup_.stdin_redirected && setup_.stdout_redirected ? scratch_ : screen_;
  LineEntry entry = edit_line(echo, *this);
  if (entry.broke) throw BreakRequested{};
  if (setup_.stdout_redirected) {
    write_raw(redirected_, std::string_view(entry.line).substr(entry.position));
    write_raw(redirected_, entry.line);
    redirected_.line_end();
  }
  after_write();
  return entry.line;
}

std::string Console::poll_key() {
  check_signals();
  if (setup_.stdin_redirected) {
    flush();
    int byte;
    while ((byte = redirected_byte(-1)) == kNoByte) check_signals();
    take_break();  // Ctrl-Break is no key here, nor is it left for a later line entry
    if (byte == kEndOfInput) throw InputEnded{};
    return std::string(1, static_cast<char>(byte));
  }
  if (keys_.empty() && !fill_keys(0)) {
    flush();
    fill_keys(kIdleWaitMs);
  }
  take_break();  // Ctrl-Break is no key here, nor is it left for a later line entry
  while (!keys_.empty()) {
    Key key = keys_.front();
    keys_.pop_front();
    if (key.kind == Key::Kind::extended) return std::string{'\0', static_cast<char>(key.code)};
    if (!discarded_character(key.code)) return std::string(1, static_cast<char>(key.code));
  }
  return "";
}

void Console::restore_console() {
  screen_.key_line_off();
  screen_.show_cursor(CursorShape::start);
  flush();
  if (setup_.display) setup_.display->restore();
}

void Console::blank_cells(int row, int column, std::size_t count) {
  int saved_row = screen_.row(), saved_column = screen_.column();
  int columns = screen_.columns();
  for (std::size_t i = 0; i < count; ++i) {
    int cell_row = row + static_cast<int>((column - 1 + i) / columns);
    if (cell_row >= screen_.rows()) break;  // the entry never reaches the key line
    screen_.place_cursor(cell_row, static_cast<int>((column - 1 + i) % columns) + 1);
    screen_.put_char(' ');
  }
  screen_.place_cursor(saved_row, saved_column);
  after_write();
}

void Console::write_report(std::string_view text) {
  write_raw(out(), text);
  after_write();
}

void Console::report_line_end() {
  out().line_end();
  after_write();
}

void Console::discard_keys() {
  keys_.clear();
  if (setup_.stdin_redirected) return;
  while (fill_keys(0)) keys_.clear();
  std::vector<Key> dropped;
  decoder_.timeout(dropped);
}

void Console::wait_for_key() {
  flush();
  while (keys_.empty()) {
    check_signals();  // a stop during the closing pause must not wait for a key
    fill_keys(-1);
    take_break();
  }
  keys_.pop_front();
}

void Console::flush() {
  redirected_.flush();
  // The display is asked only when the model has changed since it last drew it.
  if (setup_.display && (!drawn_ || screen_.change_count() != drawn_change_)) {
    setup_.display->draw(screen_);
    drawn_ = true;
    drawn_change_ = screen_.change_count();
  }
  next_draw_ = Clock::now() + kDrawInterval;
}

std::optional<Key> Console::wait_key() {
  if (setup_.stdin_redirected) {
    flush();
    while (true) {
      if (take_break()) return std::nullopt;
      check_signals();
      int byte = redirected_byte(-1);
      if (byte == kEndOfInput) raise_error(kInputPastEndOfFile);
      if (byte > 0) return character_key(static_cast<std::uint8_t>(byte));  // NUL is no key
    }
  }
  while (keys_.empty()) {
    flush();
    fill_keys(-1);
    if (take_break()) return std::nullopt;
    check_signals();
  }
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool Console::waiting_key(Key& key) {
  if (setup_.stdin_redirected) {
    int byte;
    while ((byte = redirected_byte(0)) == 0) {}  // NUL is no key
    if (byte < 0) return false;
    key = character_key(static_cast<std::uint8_t>(byte));
    return true;
  }
  if (keys_.empty()) fill_keys(0);
  if (keys_.empty()) return false;
  key = keys_.front();
  keys_.pop_front();
  return true;
}

void Console::beep() {
  if (setup_.display) setup_.display->beep();
}

// After each write: signals looked at, and the screen drawn at most every 1/30 s. The clock is
// read only every few writes: a pass writes twice a record, and reading the clock each time would
// cost it more than the rest of its display work.
void Console::after_write() {
  check_signals();
  if (!setup_.display || ++writes_unclocked_ < kWritesPerClockReading) return;
  writes_unclocked_ = 0;
  if (Clock::now() >= next_draw_) flush();
}

// A terminating signal stops the work here; a resize or a continue draws everything again.
void Console::check_signals() {
  if (int signal = stop_signal()) throw StopRequested{signal};
  if (take_redraw() && setup_.display) {
    setup_.display->redraw_all();
    drawn_ = false;
    flush();
  }
}

// Reads what the keyboard has sent within `timeout_ms`; true when keys were added.
bool Console::fill_keys(int timeout_ms) {
  std::uint8_t bytes[256];
  if (decoder_.pending()) timeout_ms = kEscapeWaitMs;
  int n = setup_.input->read(bytes, sizeof bytes, timeout_ms);
  if (n < 0) throw StopRequested{SIGHUP};  // the terminal has gone
  std::vector<Key> keys;
  for (int i = 0; i < n; ++i) decoder_.feed(bytes[i], keys);
  if (n == 0 && decoder_.pending()) decoder_.timeout(keys);
  keys_.insert(keys_.end(), keys.begin(), keys.end());
  return !keys.empty();
}

// The next byte of redirected standard input; kNoByte when none came within `timeout_ms`
// (or a signal came), kEndOfInput at its end.
int Console::redirected_byte(int timeout_ms) {
  if (input_pos_ == input_.size()) {
    if (input_ended_) return kEndOfInput;
    input_.resize(4096);
    int n = setup_.input->read(input_.data(), static_cast<int>(input_.size()), timeout_ms);
    input_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    input_pos_ = 0;
    if (n < 0) input_ended_ = true;
    if (n <= 0) return n < 0 ? kEndOfInput : kNoByte;
  }
  return input_[input_pos_++];
}

}  // namespace codemend
