// PC keys from terminal bytes: characters, extended keys by scan code, the lone Esc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace codemend {

struct Key {
  enum class Kind : std::uint8_t { kCharacter, kExtended };
  Kind kind = Kind::kCharacter;
  std::uint8_t code = 0;  // the character code (code page 437), or the scan code
  bool operator==(const Key&) const = default;
};

inline Key character_key(std::uint8_t code) { return {Key::Kind::kCharacter, code}; }
inline Key extended_key(std::uint8_t scan) { return {Key::Kind::kExtended, scan}; }

// Characters the 101-key keyboard sends as marks that stand for no key; they are dropped.
constexpr std::uint8_t kKeyboardMarks[] = {224, 240, 253};

// Whether a character is one of the keyboard's marks.
constexpr bool is_keyboard_mark(std::uint8_t code) {
  for (std::uint8_t mark : kKeyboardMarks)
    if (code == mark) return true;
  return false;
}

// PC scan codes of the extended keys the program knows.
namespace scan {
constexpr std::uint8_t kCtrl2 = 3, kShiftTab = 15, kF1 = 59, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73,
                       kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83,
                       kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104, kCtrlPrtSc = 114, kCtrlLeft = 115,
                       kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118, kCtrlHome = 119, kAlt1 = 120,
                       kAltMinus = 130, kAltEquals = 131, kCtrlPgUp = 132, kF11 = 133, kF12 = 134,
                       kShiftF11 = 135, kShiftF12 = 136, kCtrlF11 = 137, kCtrlF12 = 138, kAltF11 = 139,
                       kAltF12 = 140;
}  // namespace scan

// A key string that the terminal's description names, with the key it stands for.
struct KeyString {
  std::string bytes;
  Key key;
};

// A terminfo key capability whose string the terminal sends for one of the keys.
struct KeyCapability {
  const char* name;  // the terminfo name, for tigetstr
  Key key;
};

// The key capabilities worth reading from the terminal's description: the plain
// function, cursor and editing keys and the Ctrl forms the PC reports. kf13 and up are
// left out: xterm gives them to Shift-F1.., the rxvt and linux consoles to Shift-F3..
std::span<const KeyCapability> key_capabilities();

// The longest sequence held; a longer one is a runaway and is dropped.
constexpr std::size_t kMaxHeldBytes = 32;

// Turns the bytes a terminal sends into keys. Pure: the caller reads the bytes and
// calls timeout() when no further byte came within the short wait after an incomplete
// sequence (so a lone Esc is told from the start of a sequence).
class KeyDecoder {
 public:
  explicit KeyDecoder(std::vector<KeyString> terminal_keys = {}, bool utf8 = true);

  // Takes one byte; appends any keys it completes.
  void feed(std::uint8_t byte, std::vector<Key>& keys);
  // True while bytes are held that may start a longer sequence (or a runaway one is
  // being dropped): the caller then waits briefly and calls timeout() if nothing comes.
  bool pending() const;
  // The wait for more bytes ran out: what is held becomes keys (a lone Esc, say).
  void timeout(std::vector<Key>& keys);
  // How many bytes are held (never more than kMaxHeldBytes).
  std::size_t held_bytes() const;

 private:
  // Settles what is held into keys; `final` when no further byte will follow it.
  void settle(bool final, std::vector<Key>& keys);

  std::vector<KeyString> terminal_keys_;
  bool utf8_;
  std::string held_;
  bool skipping_ = false;  // inside a runaway sequence, dropping bytes up to its end
};

}  // namespace codemend
