// The console: the text screen and the keyboard as the program's steps use them.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "console/keys.h"
#include "console/line_editor.h"
#include "console/screen.h"

namespace codemend {

// Where the screen model is shown.
class Display {
 public:
  virtual ~Display() = default;
  virtual void draw(const Screen& screen) = 0;  // sends what changed since the last draw
  virtual void redraw_all() = 0;                // the next draw sends everything
  virtual void beep() = 0;
  virtual void restore() = 0;                   // cursor and modes as they were found
};

// Where keys come from: the terminal, or redirected standard input.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Waits up to `timeout_ms` (-1: no limit) for bytes. Returns how many were read, 0 when
  // the time ran out or a signal came, -1 at the end of the input.
  virtual int read(std::uint8_t* bytes, int size, int timeout_ms) = 0;
};

// Standard output when it is not the console: bytes in order, a line end as CR LF.
class RedirectedOutput : public TextOutput {
 public:
  RedirectedOutput(int fd, int columns) : fd_(fd), columns_(columns) {}
  void put_char(std::uint8_t code) override;
  void put_text(std::string_view text) override;
  void line_end() override;
  int column() const override { return column_; }
  int columns() const override { return columns_; }
  void flush();

 private:
  int fd_;
  int columns_;
  int column_ = 1;
  std::string pending_;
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
  int output_fd = 1;
};

class Console : private KeySource {
 public:
  explicit Console(const ConsoleSetup& setup);
  ~Console() override;

  void clear_screen();
  void move_cursor(int row, int column, ErrorSite where = ErrorSite::here());
  void write_text(std::string_view text);
  void write_line(std::string_view text);
  void tab_to(int column);
  std::string read_line(std::string_view prompt);
  std::string poll_key();
  void restore_console();
  void write_number(float value);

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

  TextOutput& out();
  void after_write();
  void check_signals();
  bool fill_keys(int timeout_ms);
  int redirected_byte(int timeout_ms);
  static constexpr int kNoByte = -2;
  static constexpr int kEndOfInput = -1;

  ConsoleSetup setup_;
  Screen screen_;
  Screen scratch_;  // the echo of a line when neither standard stream is the console
  RedirectedOutput redirected_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  std::chrono::steady_clock::time_point next_draw_{};
  bool drawn_ = false;               // the display has drawn the model once
  std::uint64_t drawn_change_ = 0;   // the model's change count when it was last drawn
  int writes_unclocked_ = 0;  // writes since the clock was last read
  std::vector<std::uint8_t> input_;  // redirected standard input, read ahead
  std::size_t input_pos_ = 0;
  bool input_ended_ = false;
};

}  // namespace codemend
