// One line of entry, edited in place on the screen with the PC editing keys.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "console/keys.h"
#include "console/screen.h"

namespace codemend {

constexpr std::size_t kMaxLineLength = 255;

// Where the editor's keys come from. A Ctrl-Break (which arrives as a signal, not a
// key) is returned as std::nullopt. Redirected input at its end raises 62 from here.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Shows the screen as it stands (cursor included) and waits for the next key.
  virtual std::optional<Key> wait_key() = 0;
  // The next key already waiting, without waiting; false when there is none.
  virtual bool waiting_key(Key& key) = 0;
  // Sounds the bell.
  virtual void beep() = 0;
};

struct LineEntry {
  std::string line;
  std::size_t position = 0;  // the entry position when the entry ended
  bool broke = false;        // ended by Ctrl-C or Ctrl-Break, not by Enter
};

// Edits a line starting at the screen's cursor (the cell after the prompt) until Enter,
// then writes the line end; on Ctrl-C or Ctrl-Break it moves to the end of the line and
// returns with `broke` set, writing no line end.
LineEntry edit_line(Screen& screen, KeySource& keys);

}  // namespace codemend
