// A keyboard that plays a script of keys to the line editor and records what it saw.
#pragma once

#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "console/line_editor.h"

namespace codemend::testing {

// The keys of a typed text, one character key per byte.
std::vector<Key> typed(std::string_view text);

inline Key ext(std::uint8_t scan) { return extended_key(scan); }
inline Key ctrl(char letter) { return character_key(static_cast<std::uint8_t>(letter & 0x1F)); }
inline const Key kEnter = character_key(13);

class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(const Screen& screen) : screen_(screen) {}

  // Keys pressed one by one, each while the editor waits.
  ScriptedKeys& press(const std::vector<Key>& keys);
  ScriptedKeys& press(std::string_view text) { return press(typed(text)); }
  // Keys already waiting together when the editor takes the first of them.
  ScriptedKeys& type_ahead(const std::vector<Key>& keys);
  // Ctrl-Break, which arrives as no key.
  ScriptedKeys& press_break();
  // Redirected input at its end: the wait raises 62.
  ScriptedKeys& end_of_input();

  std::optional<Key> wait_key() override;
  bool waiting_key(Key& key) override;
  void beep() override { ++beeps; }

  struct Wait {
    int row;
    int column;
    bool cursor_visible;
    CursorShape shape;
  };
  int beeps = 0;
  std::vector<Wait> waits;  // the screen's cursor at each wait

 private:
  struct Press {
    std::optional<Key> key;
    bool ahead;  // already waiting behind the key before it
    bool end_of_input = false;
  };
  const Screen& screen_;
  std::deque<Press> script_;
};

}  // namespace codemend::testing
