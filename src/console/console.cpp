#include "console/console.h"

#include "console/signals.h"
#include "runtime/number_display.h"
#include "runtime/run_time_error.h"

namespace codemend {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDrawInterval = std::chrono::milliseconds(33);  // at most 30 frames a second

}  // namespace

// Hands what is held to standard output.
void RedirectedOutput::flush() {
  if (bytes_ && held_count_ > 0) bytes_->write({held_.get(), held_count_});
  held_count_ = 0;
}

// Room for `count` more bytes: a chunk and some at the first byte, so that a text that completes
// a chunk fits; more only for a longer text than that.
void RedirectedOutput::make_room(std::size_t count) {
  std::size_t capacity = std::max(kChunk + kRoomAfterChunk, held_count_ + count);
  auto larger = std::make_unique_for_overwrite<char[]>(capacity);
  std::copy_n(held_.get(), held_count_, larger.get());
  held_ = std::move(larger);
  held_capacity_ = capacity;
}

// The text goes to the screen or to redirected standard output, and the keys come in the
// mode of standard input, each chosen once here.
Console::Console(const ConsoleSetup& setup)
    : setup_(setup),
      screen_(setup.rows, setup.columns),
      scratch_(setup.rows, setup.columns),
      redirected_(setup.output, setup.columns),
      out_(setup.stdout_redirected ? static_cast<TextOutput*>(&redirected_) : &screen_),
      echo_(setup.stdin_redirected && setup.stdout_redirected ? &scratch_ : &screen_),
      keys_(setup.stdin_redirected ? redirected_keys(*setup.input)
                                   : terminal_keys(*setup.input, setup.key_strings, setup.utf8)) {}

Console::~Console() { redirected_.flush(); }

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

// The line edited on the screen; redirected output gets it from the entry position, then whole.
std::string Console::read_line(std::string_view prompt, ErrorSite where) {
  line_site_ = where;
  write_raw(out(), prompt);
  LineEntry entry = edit_line(*echo_, *this);
  if (entry.broke) throw BreakRequested{};
  if (setup_.stdout_redirected) {
    write_raw(redirected_, std::string_view(entry.line).substr(entry.position));
    write_raw(redirected_, entry.line);
    redirected_.line_end();
  }
  after_write();
  return entry.line;
}

// A key question's key; redirected input at its end ends the run.
std::string Console::poll_key() {
  check_signals();
  std::optional<std::string> key = keys_->poll_key(*this);
  if (!key) throw InputEnded{};
  return *key;
}

void Console::restore_console() {
  screen_.key_line_off();
  screen_.show_cursor(CursorShape::kStart);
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

// The closing prompt drops what was typed before it.
void Console::discard_keys() { keys_->discard_keys(); }

// The closing prompt's one key.
void Console::wait_for_key() { keys_->wait_for_key(*this); }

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

// Line entry's next key; the end of redirected input is the failure of the read_line in hand.
std::optional<Key> Console::wait_key() {
  Key key;
  switch (keys_->wait_key(*this, key)) {
    case EntryWait::kKey: return key;
    case EntryWait::kBroke: return std::nullopt;
    case EntryWait::kInputEnded: break;
  }
  raise_error(kInputPastEndOfFile, line_site_);
}

// A key typed ahead, for line entry's groups.
bool Console::waiting_key(Key& key) { return keys_->waiting_key(key); }

void Console::beep() {
  if (setup_.display) setup_.display->beep();
}

// Whatever waits for a key shows the screen first.
void Console::before_wait() { flush(); }

// Between waits for a key, a signal may stop the run or ask for a redraw.
void Console::between_waits() { check_signals(); }

// The clock read after a number of writes; the screen drawn when the time for a frame has come.
void Console::draw_if_due() {
  writes_unclocked_ = 0;
  if (Clock::now() >= next_draw_) flush();
}

// A terminating signal stops the work here; a resize or a continue draws everything again.
void Console::take_signals() {
  take_signal_arrived();
  if (int signal = stop_signal()) throw StopRequested{signal};
  if (take_redraw() && setup_.display) {
    setup_.display->redraw_all();
    drawn_ = false;
    flush();
  }
}

}  // namespace codemend
