// The keyboard in its two modes: the terminal's keys, decoded from the bytes it sends, and
// redirected standard input, each byte of it one character. The console holds one of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"

namespace codemend {

// Where keys come from: the terminal, or redirected standard input.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  // Waits up to `timeout_ms` (-1: no limit) for bytes. Returns how many were read, 0 when
  // the time ran out or a signal came, -1 at the end of the input.
  virtual int read(std::uint8_t* bytes, int size, int timeout_ms) = 0;
};

// What the console does around a wait for keys.
class KeyWaits {
 public:
  virtual ~KeyWaits() = default;
  // Shows the screen as it stands, before the keyboard is waited on.
  virtual void before_wait() = 0;
  // Looks at the signals that came during a wait (a stop leaves from here).
  virtual void between_waits() = 0;
};

// How line entry's wait for a key ended.
enum class EntryWait { kKey, kBroke, kInputEnded };

// The keyboard as the console asks it, whichever mode it is in.
class KeyMode {
 public:
  virtual ~KeyMode() = default;
  // A key question's key: its one or two characters, "" when none is waiting; none at the
  // end of redirected input. Ctrl-Break is taken and is no key here.
  virtual std::optional<std::string> poll_key(KeyWaits& waits) = 0;
  // Line entry's next key, waited for; `broke` on Ctrl-Break.
  virtual EntryWait wait_key(KeyWaits& waits, Key& key) = 0;
  // The next key already waiting, without waiting; false when there is none.
  virtual bool waiting_key(Key& key) = 0;
  // Drops every key typed so far.
  virtual void discard_keys() = 0;
  // Waits for one key and drops it.
  virtual void wait_for_key(KeyWaits& waits) = 0;
};

// The terminal's keyboard: its bytes decoded into keys by its key strings.
std::unique_ptr<KeyMode> terminal_keys(ByteInput& input, std::vector<KeyString> key_strings, bool utf8);

// Redirected standard input: every byte a character key, nothing decoded.
std::unique_ptr<KeyMode> redirected_keys(ByteInput& input);

}  // namespace codemend
