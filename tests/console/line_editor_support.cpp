#include "console/line_editor_support.h"

#include <stdexcept>

#include "runtime/run_time_error.h"

namespace codemend::testing {

// One character key for each byte.
std::vector<Key> typed(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(character_key(static_cast<std::uint8_t>(c)));
  return keys;
}

// Appends keys that each come after a wait.
ScriptedKeys& ScriptedKeys::press(const std::vector<Key>& keys) {
  for (Key key : keys) script_.push_back({key, false});
  return *this;
}

// Appends keys of which all but the first are waiting already.
ScriptedKeys& ScriptedKeys::type_ahead(const std::vector<Key>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) script_.push_back({keys[i], i > 0});
  return *this;
}

// Appends a Ctrl-Break.
ScriptedKeys& ScriptedKeys::press_break() {
  script_.push_back({std::nullopt, false});
  return *this;
}

// Appends the end of redirected input.
ScriptedKeys& ScriptedKeys::end_of_input() {
  script_.push_back({std::nullopt, false, true});
  return *this;
}

// Records the cursor and hands over the next key; a script that runs out is a test fault.
std::optional<Key> ScriptedKeys::wait_key() {
  waits.push_back({screen_.row(), screen_.column(), screen_.cursor_visible(), screen_.cursor_shape()});
  if (script_.empty()) throw std::logic_error("the editor waited for a key after the script ended");
  Press press = script_.front();
  script_.pop_front();
  if (press.end_of_input) raise_error(kInputPastEndOfFile);
  return press.key;
}

// Hands over the next key only when it was typed ahead.
bool ScriptedKeys::waiting_key(Key& key) {
  if (script_.empty() || !script_.front().ahead || !script_.front().key) return false;
  key = *script_.front().key;
  script_.pop_front();
  return true;
}

}  // namespace codemend::testing
