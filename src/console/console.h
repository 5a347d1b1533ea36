// The console: the text screen and the keyboard as the program's steps use them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.h"
#include "console/key_modes.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "console/signals.h"

namespace codemend {

// Copies bytes in moves of eight (or four), the last one ending with the text and perhaps
// overlapping the one before: a short text, as a progress row's, takes a few moves, not a call.
inline void copy_bytes(char* to, const char* from, std::size_t count) {
  if (count < 4) {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  } else if (count < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + count - 4, from + count - 4, 4);
  } else {
    std::size_t at = 0;
    for (; at + 8 <= count; at += 8) std::memcpy(to + at, from + at, 8);
    if (at < count) std::memcpy(to + count - 8, from + count - 8, 8);
  }
}

// Standard output when it is not the console: bytes in order, a line end as CR LF, held
// and handed on in large pieces.
class RedirectedOutput final : public TextOutput {
 public:
  RedirectedOutput(ByteOutput* bytes, int columns) : bytes_(bytes), columns_(columns) {}
  void put_char(std::uint8_t code) override {
    char byte = static_cast<char>(code);
    hold(&byte, 1);
    ++column_;
  }
  void put_text(std::string_view text) override {
    hold(text.data(), text.size());
    column_ += static_cast<int>(text.size());
  }
  void line_end() override {
    hold("\r\n", 2);
    column_ = 1;
  }
  int column() const override { return column_; }
  int columns() const override { return columns_; }
  // write_item, then a line end, in one step.
  void write_item_line(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::max(columns_ - (column_ - 1), 0)) && column_ != 1)
      line_end();
    put_text(text);
    line_end();
  }
  void flush();

 private:
  static constexpr std::size_t kChunk = 1 << 16;           // held bytes are handed on from this many
  static constexpr std::size_t kRoomAfterChunk = 1 << 12;  // for the text that completes a chunk

  // Adds bytes to those held, handing them all on once there are a chunk of them.
  void hold(const char* bytes, std::size_t count) {
    if (count > held_capacity_ - held_count_) [[unlikely]]
      make_room(count);
    copy_bytes(held_.get() + held_count_, bytes, count);
    held_count_ += count;
    if (held_count_ >= kChunk) flush();
  }
  void make_room(std::size_t count);

  ByteOutput* bytes_;  // none: the bytes are dropped
  int columns_;
  int column_ = 1;
  std::unique_ptr<char[]> held_;  // none until the first byte; the first held_count_ bytes are held
  std::size_t held_capacity_ = 0;
  std::size_t held_count_ = 0;
};

// What the console raises to end the run: redirected input used up at a key question, a
// break during line entry, a terminating signal. The ends themselves sit above the console.
struct InputEnded {};
struct BreakRequested {};
struct StopRequested {
  int signal;
};

struct ConsoleSetup {
  bool stdin_redirected = false;
  bool stdout_redirected = false;
  int rows = 25;
  int columns = 80;
  Display* display = nullptr;  // none: the screen lives in memory only
  ByteInput* input = nullptr;
  std::vector<KeyString> key_strings;
  bool utf8 = true;
  ByteOutput* output = nullptr;  // standard output when redirected; none: its bytes are dropped
};

// The screen and the keyboard, with the keyboard in the mode the setup gives: the terminal's
// keys, or redirected standard input.
class Console : private KeySource, private KeyWaits {
 public:
  explicit Console(const ConsoleSetup& setup);
  ~Console() override;

  void clear_screen();
  void move_cursor(int row, int column, ErrorSite where = ErrorSite::here());
  void write_text(std::string_view text);
  void write_line(std::string_view text);
  void tab_to(int column);
  // Raises 62 "Input past end of file" as a step called at `where`.
  std::string read_line(std::string_view prompt, ErrorSite where = ErrorSite::here());
  std::string poll_key();
  void restore_console();
  void write_number(float value);
  // A pass's progress: move_cursor, then the ready display text of the number as write_number
  // writes it (one item under the fit test, and a line end), in one step; counted as the two
  // writes it stands for, so that the display's clock is read as often as with them.
  void write_progress(int row, int column, std::string_view text, ErrorSite where = ErrorSite::here()) {
    screen_.move_cursor(row, column, where);
    if (setup_.stdout_redirected) {
      redirected_.write_item_line(text);
    } else {
      screen_.write_item_line(text);
    }
    after_writes(2);
  }

  // Blanks `count` cells of the screen from a position, leaving the cursor where it is.
  void blank_cells(int row, int column, std::size_t count);

  // Standard output for the ends: the bytes alone, and line ends.
  void write_report(std::string_view text);
  void report_line_end();
  // The closing prompt's keyboard: drop what was typed, then wait for one key.
  void discard_keys();
  void wait_for_key();
  // Shows the screen as it stands and writes out what is held for standard output.
  void flush();

  bool stdin_redirected() const { return setup_.stdin_redirected; }
  bool stdout_redirected() const { return setup_.stdout_redirected; }
  const Screen& screen() const { return screen_; }

 private:
  std::optional<Key> wait_key() override;
  bool waiting_key(Key& key) override;
  void beep() override;
  void before_wait() override;
  void between_waits() override;

  TextOutput& out() { return *out_; }
  // After each write (or `count` writes done as one step): signals looked at, and the screen
  // drawn at most every 1/30 s. The clock is read only every few writes: a pass writes twice a
  // record, and reading the clock each time would cost it more than the rest of its display work.
  void after_write() { after_writes(1); }
  void after_writes(int count) {
    check_signals();
    if (setup_.display && (writes_unclocked_ += count) >= kWritesPerClockReading) [[unlikely]]
      draw_if_due();
  }
  void draw_if_due();
  // Signals looked at: one load when none has come.
  void check_signals() {
    if (signal_arrived()) [[unlikely]]
      take_signals();
  }
  void take_signals();

  ConsoleSetup setup_;
  Screen screen_;
  Screen scratch_;  // the echo of a line when neither standard stream is the console
  RedirectedOutput redirected_;
  TextOutput* out_;  // the screen, or redirected standard output
  Screen* echo_;     // where read_line echoes the line
  std::unique_ptr<KeyMode> keys_;
  ErrorSite line_site_ = ErrorSite::here();  // where the read_line in hand was called
  std::chrono::steady_clock::time_point next_draw_{};
  bool drawn_ = false;              // the display has drawn the model once
  std::uint64_t drawn_change_ = 0;  // the model's change count when it was last drawn
  static constexpr int kWritesPerClockReading = 16;
  int writes_unclocked_ = 0;  // writes since the clock was last read
};

}  // namespace codemend
