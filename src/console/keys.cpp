#include "console/keys.h"

#include <array>
#include <optional>
#include <string_view>

#include "runtime/glyphs.h"

// How terminal bytes become keys:
// - A byte that is not ESC is a character key at once (NUL is Ctrl-2, DEL is Backspace);
//   bytes from 128 up are UTF-8 to be read back into code page 437, or, when the locale
//   is not UTF-8, codes of their own.
// - ESC starts a sequence. ESC [ and ESC O open a control sequence (CSI, SS3): parameter
//   bytes up to a final byte. A known one is a key; an unknown one is taken whole and
//   dropped, as the PC drops an extended key it does not report.
// - ESC and one other byte, within the short wait, is Alt with that key: a letter, digit,
//   "-" or "=" gives its Alt scan code, any other key is one the PC reports nothing for
//   and is dropped (ESC Tab is the linux console's Shift-Tab).
// - ESC ESC followed by a control sequence is Alt with that sequence's key (rxvt's form of
//   Alt with the function and cursor keys), dropped when the PC has no such Alt key;
//   ESC ESC followed by anything else is one Esc key, and the second ESC is read afresh.
// - A byte that cannot continue a sequence ends it as if the wait had run out, and is
//   then read afresh, so no valid key is swallowed by a broken sequence before it.
// - When the wait runs out: ESC alone is the Esc key; ESC [ or ESC O alone is Alt with
//   "[" or "O"; an incomplete control sequence or UTF-8 character is dropped.

namespace codemend {
namespace {

constexpr std::uint8_t kEsc = 27;

// The keys that terminals send as sequences, before the PC's modifier rules.
// clang-format off
enum class TermKey : std::uint8_t {
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kHome, kEnd, kUp, kDown, kLeft, kRight, kPgUp, kPgDn, kIns, kDel, kBackTab,
};
// clang-format on

// Modifier bits as the xterm encoding counts them: the parameter is 1 + the bits.
constexpr unsigned kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8;

// The PC scan codes of a key alone and with Shift, Ctrl and Alt; 0 where the PC
// reports none of the keys this program knows.
struct PcCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

// Indexed by TermKey. Shift leaves the cursor and editing keys as they are, as on the PC.
// clang-format off
constexpr std::array<PcCodes, 23> kPcCodes{{
    {59, 84, 94, 104},   {60, 85, 95, 105},   {61, 86, 96, 106},   {62, 87, 97, 107},
    {63, 88, 98, 108},   {64, 89, 99, 109},   {65, 90, 100, 110},  {66, 91, 101, 111},
    {67, 92, 102, 112},  {68, 93, 103, 113},  {133, 135, 137, 139}, {134, 136, 138, 140},
    {71, 71, 119, 0},    {79, 79, 117, 0},    {72, 72, 0, 0},      {80, 80, 0, 0},
    {75, 75, 115, 0},    {77, 77, 116, 0},    {73, 73, 132, 0},    {81, 81, 118, 0},
    {82, 82, 0, 0},      {83, 83, 0, 0},      {15, 15, 0, 0},
}};
// clang-format on

// The keys named by a final letter alone (CSI A, SS3 P, CSI 1;5D, ...).
struct LetterKey {
  char final_byte;
  TermKey key;
};
// clang-format off
constexpr std::array<LetterKey, 10> kLetterKeys{{
    {'A', TermKey::kUp}, {'B', TermKey::kDown}, {'C', TermKey::kRight}, {'D', TermKey::kLeft},
    {'H', TermKey::kHome}, {'F', TermKey::kEnd}, {'P', TermKey::kF1}, {'Q', TermKey::kF2},
    {'R', TermKey::kF3}, {'S', TermKey::kF4},
}};
// clang-format on

// The keys named by a number before "~" (and rxvt's "^", "$", "@"); 25 to 34 are the
// shifted function keys of the rxvt and linux consoles.
struct NumberKey {
  int number;
  TermKey key;
  unsigned modifiers;
};
// clang-format off
constexpr std::array<NumberKey, 30> kNumberKeys{{
    {1, TermKey::kHome, 0},     {2, TermKey::kIns, 0},     {3, TermKey::kDel, 0},
    {4, TermKey::kEnd, 0},      {5, TermKey::kPgUp, 0},   {6, TermKey::kPgDn, 0},
    {7, TermKey::kHome, 0},     {8, TermKey::kEnd, 0},     {11, TermKey::kF1, 0},
    {12, TermKey::kF2, 0},      {13, TermKey::kF3, 0},     {14, TermKey::kF4, 0},
    {15, TermKey::kF5, 0},      {17, TermKey::kF6, 0},     {18, TermKey::kF7, 0},
    {19, TermKey::kF8, 0},      {20, TermKey::kF9, 0},     {21, TermKey::kF10, 0},
    {23, TermKey::kF11, 0},     {24, TermKey::kF12, 0},    {25, TermKey::kF3, kShift},
    {26, TermKey::kF4, kShift}, {28, TermKey::kF5, kShift}, {29, TermKey::kF6, kShift},
    {31, TermKey::kF7, kShift}, {32, TermKey::kF8, kShift}, {33, TermKey::kF9, kShift},
    {34, TermKey::kF10, kShift},
}};
// clang-format on

// The characters of the numeric keypad in application mode (SS3 M is its Enter).
struct KeypadKey {
  char final_byte;
  std::uint8_t character;
};
constexpr std::array<KeypadKey, 19> kKeypadKeys{{
    {'M', 13},  {'I', 9},   {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'}, {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'},
    {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
}};

// The PC keyboard rows of letters, each with the Alt scan code of its first key.
struct LetterRow {
  std::string_view letters;
  std::uint8_t first_scan;
};
constexpr std::array<LetterRow, 3> kLetterRows{{{"QWERTYUIOP", 16}, {"ASDFGHJKL", 30}, {"ZXCVBNM", 44}}};
constexpr std::string_view kAltDigits = "1234567890";  // Alt-1 is 120, Alt-0 is 129

// The menu of capabilities the caller reads from terminfo.
// clang-format off
constexpr std::array<KeyCapability, 30> kCapabilities{{
    {"kf1", {Key::Kind::kExtended, 59}},   {"kf2", {Key::Kind::kExtended, 60}},
    {"kf3", {Key::Kind::kExtended, 61}},   {"kf4", {Key::Kind::kExtended, 62}},
    {"kf5", {Key::Kind::kExtended, 63}},   {"kf6", {Key::Kind::kExtended, 64}},
    {"kf7", {Key::Kind::kExtended, 65}},   {"kf8", {Key::Kind::kExtended, 66}},
    {"kf9", {Key::Kind::kExtended, 67}},   {"kf10", {Key::Kind::kExtended, scan::kF10}},
    {"kf11", {Key::Kind::kExtended, scan::kF11}}, {"kf12", {Key::Kind::kExtended, scan::kF12}},
    {"khome", {Key::Kind::kExtended, scan::kHome}}, {"kend", {Key::Kind::kExtended, scan::kEnd}},
    {"kcuu1", {Key::Kind::kExtended, scan::kUp}},   {"kcud1", {Key::Kind::kExtended, scan::kDown}},
    {"kcub1", {Key::Kind::kExtended, scan::kLeft}}, {"kcuf1", {Key::Kind::kExtended, scan::kRight}},
    {"kpp", {Key::Kind::kExtended, scan::kPgUp}},   {"knp", {Key::Kind::kExtended, scan::kPgDn}},
    {"kich1", {Key::Kind::kExtended, scan::kIns}},  {"kdch1", {Key::Kind::kExtended, scan::kDel}},
    {"kcbt", {Key::Kind::kExtended, scan::kShiftTab}},
    {"kLFT5", {Key::Kind::kExtended, scan::kCtrlLeft}},
    {"kRIT5", {Key::Kind::kExtended, scan::kCtrlRight}},
    {"kHOM5", {Key::Kind::kExtended, scan::kCtrlHome}},
    {"kEND5", {Key::Kind::kExtended, scan::kCtrlEnd}},
    {"kPRV5", {Key::Kind::kExtended, scan::kCtrlPgUp}},
    {"kNXT5", {Key::Kind::kExtended, scan::kCtrlPgDn}},
    {"kent", {Key::Kind::kCharacter, 13}},
}};
// clang-format on

// What the bytes at the front of the held ones come to.
struct Decoded {
  bool complete = false;   // false: they may yet start a longer sequence
  std::size_t length = 0;  // the bytes used, when complete
  std::optional<Key> key;  // the key, or none when the bytes are dropped
};

// The held bytes may continue; wait for more.
Decoded more() { return {}; }

// The first `length` bytes are settled, as `key` or as nothing.
Decoded done(std::size_t length, std::optional<Key> key = std::nullopt) { return {true, length, key}; }

// The unsigned value of a held byte.
std::uint8_t byte_at(std::string_view bytes, std::size_t index) {
  return static_cast<std::uint8_t>(bytes[index]);
}

// One UTF-8 character at the front: its value, or the bytes to drop when malformed.
struct Utf8 {
  bool complete = false;
  std::size_t length = 0;
  std::optional<char32_t> character;
};

// Reads one UTF-8 character (shortest forms only, no surrogates) from bytes that start
// with a byte from 128 up. A malformed one yields the length of its valid start only.
Utf8 decode_utf8(std::string_view bytes) {
  const std::uint8_t lead = byte_at(bytes, 0);
  std::size_t size = 0;
  char32_t value = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the next continuation byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {true, 1, std::nullopt};
  }
  for (std::size_t i = 1; i < size; ++i) {
    if (i >= bytes.size()) return {};
    const std::uint8_t next = byte_at(bytes, i);
    if (next < low || next > high) return {true, i, std::nullopt};
    value = (value << 6) | (next & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return {true, size, value};
}

// The Alt key of the byte sent after ESC, if the PC reports one for it.
std::optional<Key> alt_key(std::uint8_t byte) {
  const char upper = static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
  for (const auto& row : kLetterRows) {
    const auto at = row.letters.find(upper);
    if (at != std::string_view::npos) return extended_key(static_cast<std::uint8_t>(row.first_scan + at));
  }
  const auto digit = kAltDigits.find(upper);
  if (digit != std::string_view::npos) return extended_key(static_cast<std::uint8_t>(scan::kAlt1 + digit));
  if (byte == '-') return extended_key(scan::kAltMinus);
  if (byte == '=') return extended_key(scan::kAltEquals);
  return std::nullopt;
}

// The PC key of a terminal key with modifier bits: Alt before Ctrl before Shift, as the
// PC keyboard ranks them.
std::optional<Key> pc_key(TermKey key, unsigned modifiers) {
  const PcCodes& codes = kPcCodes[static_cast<std::size_t>(key)];
  const std::uint8_t code = (modifiers & (kAlt | kMeta)) ? codes.alt
                            : (modifiers & kCtrl)        ? codes.ctrl
                            : (modifiers & kShift)       ? codes.shift
                                                         : codes.plain;
  if (code == 0) return std::nullopt;
  return extended_key(code);
}

// The shape of a control sequence: its introducer, parameter bytes and final byte.
struct Sequence {
  enum class State : std::uint8_t { kMore, kBare, kBroken, kComplete };
  State state = State::kMore;
  std::size_t end = 0;          // the index after its last byte, unless more
  char introducer = 0;          // '[' or 'O'
  std::string_view parameters;  // "[" for the linux console's function keys
  char final_byte = 0;
};

// True for a byte that ends a CSI: the final bytes, and rxvt's "$" (Shift).
bool ends_csi(std::uint8_t byte) { return (byte >= 0x40 && byte <= 0x7E) || byte == '$'; }

// True for a byte that may stand inside a sequence before its final byte.
bool inside_sequence(char introducer, std::uint8_t byte) {
  if (introducer == 'O') return byte >= 0x30 && byte <= 0x3F;
  return byte >= 0x20 && byte <= 0x3F && byte != '$';
}

// Finds the linux console's ESC [ [ and one final byte, the second "[" at `at`.
Sequence scan_linux_sequence(std::string_view bytes, std::size_t at, bool final) {
  Sequence seq;
  seq.introducer = '[';
  if (at + 1 == bytes.size()) {
    if (final) seq.state = Sequence::State::kBroken, seq.end = at + 1;
    return seq;
  }
  const std::uint8_t last = byte_at(bytes, at + 1);
  const bool ends = last >= 0x40 && last <= 0x7E;
  seq.state = ends ? Sequence::State::kComplete : Sequence::State::kBroken;
  seq.end = ends ? at + 2 : at + 1;
  seq.parameters = bytes.substr(at, 1);
  seq.final_byte = static_cast<char>(last);
  return seq;
}

// Finds the control sequence whose introducer is at `at` (just after its ESC).
Sequence scan_sequence(std::string_view bytes, std::size_t at, bool final) {
  Sequence seq;
  seq.introducer = bytes[at];
  std::size_t i = at + 1;
  if (i == bytes.size()) {
    if (final) seq.state = Sequence::State::kBare, seq.end = i;
    return seq;
  }
  if (seq.introducer == '[' && bytes[i] == '[') return scan_linux_sequence(bytes, i, final);
  const std::size_t start = i;
  while (i < bytes.size() && inside_sequence(seq.introducer, byte_at(bytes, i))) ++i;
  if (i == bytes.size()) {
    if (final) seq.state = Sequence::State::kBroken, seq.end = i;
    return seq;
  }
  const std::uint8_t last = byte_at(bytes, i);
  const bool ends = seq.introducer == '[' ? ends_csi(last) : last >= 0x40 && last <= 0x7E;
  if (ends) {
    seq.state = Sequence::State::kComplete, seq.end = i + 1;
    seq.parameters = bytes.substr(start, i - start);
    seq.final_byte = static_cast<char>(last);
  } else {
    seq.state = i == start ? Sequence::State::kBare : Sequence::State::kBroken;
    seq.end = i;
  }
  return seq;
}

// The numbers of a parameter string "n;m;...": up to four, 0 for an empty one; none if
// it holds anything else (private markers, sub-parameters, intermediates).
std::optional<std::vector<int>> parameter_numbers(std::string_view parameters) {
  std::vector<int> numbers{0};
  for (const char c : parameters) {
    if (c == ';') {
      if (numbers.size() == 4) return std::nullopt;
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (numbers.back() < 10000) numbers.back() = numbers.back() * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  if (parameters.empty()) numbers.clear();
  return numbers;
}

// The modifier bits of an xterm modifier parameter (1 or none: no modifier).
unsigned modifier_bits(int parameter) {
  return parameter >= 2 ? static_cast<unsigned>(parameter - 1) & 15u : 0u;
}

// What a complete sequence names: a terminal key with modifiers, or a keypad character.
struct Meaning {
  std::optional<TermKey> key;
  unsigned modifiers = 0;
  std::uint8_t character = 0;  // when there is no key
};

// The modifiers carried by the parameters of a letter-final sequence: "1;m" or "m".
unsigned letter_modifiers(const std::vector<int>& numbers) {
  if (numbers.size() >= 2) return modifier_bits(numbers[1]);
  if (numbers.size() == 1) return modifier_bits(numbers[0]);
  return 0;
}

// The meaning of a sequence ending in a letter: cursor keys, F1 to F4, Shift-Tab, and
// rxvt's Shift (CSI a..d) and Ctrl (SS3 a..d) arrows.
std::optional<Meaning> letter_meaning(char introducer, char final_byte, const std::vector<int>& numbers) {
  const unsigned modifiers = letter_modifiers(numbers);
  for (const auto& entry : kLetterKeys)
    if (entry.final_byte == final_byte) return Meaning{entry.key, modifiers};
  if (introducer == '[' && final_byte == 'Z') return Meaning{TermKey::kBackTab, modifiers};
  if (final_byte >= 'a' && final_byte <= 'd') {
    constexpr std::array<TermKey, 4> arrows{TermKey::kUp, TermKey::kDown, TermKey::kRight, TermKey::kLeft};
    return Meaning{arrows[static_cast<std::size_t>(final_byte - 'a')], introducer == '[' ? kShift : kCtrl};
  }
  return std::nullopt;
}

// The meaning of "CSI n;m ~" and rxvt's "CSI n ^" (Ctrl), "$" (Shift), "@" (Ctrl-Shift).
std::optional<Meaning> number_meaning(char final_byte, const std::vector<int>& numbers) {
  if (numbers.empty()) return std::nullopt;
  unsigned modifiers = numbers.size() >= 2 ? modifier_bits(numbers[1]) : 0;
  if (final_byte == '^') modifiers |= kCtrl;
  if (final_byte == '$') modifiers |= kShift;
  if (final_byte == '@') modifiers |= kCtrl | kShift;
  for (const auto& entry : kNumberKeys)
    if (entry.number == numbers[0]) return Meaning{entry.key, modifiers | entry.modifiers};
  return std::nullopt;
}

// What a complete sequence means, if it is one of the known keys.
std::optional<Meaning> sequence_meaning(const Sequence& seq) {
  if (seq.parameters == "[") {  // linux console F1 to F5
    if (seq.final_byte >= 'A' && seq.final_byte <= 'E')
      return Meaning{static_cast<TermKey>(seq.final_byte - 'A'), 0};
    return std::nullopt;
  }
  const auto numbers = parameter_numbers(seq.parameters);
  if (!numbers) return std::nullopt;
  if (seq.introducer == 'O') {
    for (const auto& entry : kKeypadKeys)
      if (entry.final_byte == seq.final_byte) return Meaning{std::nullopt, 0, entry.character};
  }
  const char f = seq.final_byte;
  if (seq.introducer == '[' && (f == '~' || f == '^' || f == '$' || f == '@'))
    return number_meaning(f, *numbers);
  return letter_meaning(seq.introducer, f, *numbers);
}

// The PC key of a known sequence, with `extra` modifiers (Alt from an ESC before it).
std::optional<Key> meaning_key(const Meaning& meaning, unsigned extra) {
  if (meaning.key) return pc_key(*meaning.key, meaning.modifiers | extra);
  if (extra & kAlt) return std::nullopt;  // Alt with a keypad key: nothing the PC reports
  return character_key(meaning.character);
}

// A control sequence after a single ESC, its introducer at index 1.
Decoded decode_sequence(std::string_view bytes, bool final) {
  const Sequence seq = scan_sequence(bytes, 1, final);
  switch (seq.state) {
    case Sequence::State::kMore: return more();
    case Sequence::State::kBare: return done(seq.end, alt_key(byte_at(bytes, 1)));
    case Sequence::State::kBroken: return done(seq.end);
    case Sequence::State::kComplete: break;
  }
  const auto meaning = sequence_meaning(seq);
  return done(seq.end, meaning ? meaning_key(*meaning, 0) : std::nullopt);
}

// ESC ESC: Alt with the key of a control sequence that follows, else one Esc key.
Decoded decode_double_escape(std::string_view bytes, bool final) {
  if (bytes.size() == 2) return final ? done(1, character_key(kEsc)) : more();
  if (bytes[2] == '[' || bytes[2] == 'O') {
    const Sequence seq = scan_sequence(bytes, 2, final);
    if (seq.state == Sequence::State::kMore) return more();
    if (seq.state == Sequence::State::kComplete) {
      const auto meaning = sequence_meaning(seq);
      return done(seq.end, meaning ? meaning_key(*meaning, kAlt) : std::nullopt);
    }
  }
  return done(1, character_key(kEsc));
}

// ESC and a byte from 128 up: Alt with a character the PC reports nothing for.
Decoded decode_alt_character(std::string_view bytes, bool utf8, bool final) {
  if (!utf8) return done(2);
  const Utf8 read = decode_utf8(bytes.substr(1));
  if (!read.complete) return final ? done(bytes.size()) : more();
  return done(1 + read.length);
}

// Bytes that start with ESC.
Decoded decode_escape(std::string_view bytes, bool utf8, bool final) {
  if (bytes.size() == 1) return final ? done(1, character_key(kEsc)) : more();
  const std::uint8_t next = byte_at(bytes, 1);
  if (next == '[' || next == 'O') return decode_sequence(bytes, final);
  if (next == kEsc) return decode_double_escape(bytes, final);
  if (next == '\t') return done(2, extended_key(scan::kShiftTab));
  if (next >= 0x80) return decode_alt_character(bytes, utf8, final);
  return done(2, alt_key(next));
}

// Bytes that start with a character: ASCII as itself, else UTF-8 or a code of its own.
Decoded decode_character(std::string_view bytes, bool utf8, bool final) {
  const std::uint8_t first = byte_at(bytes, 0);
  if (first == 0) return done(1, extended_key(scan::kCtrl2));
  if (first == 127) return done(1, character_key(8));
  if (first < 0x80 || !utf8) return done(1, character_key(first));
  const Utf8 read = decode_utf8(bytes);
  if (!read.complete) return final ? done(bytes.size()) : more();
  if (!read.character) return done(read.length);
  const auto code = code_of(*read.character);
  return done(read.length, code ? std::optional<Key>(character_key(*code)) : std::nullopt);
}

// The built-in reading of the held bytes.
Decoded decode_builtin(std::string_view bytes, bool utf8, bool final) {
  if (byte_at(bytes, 0) == kEsc) return decode_escape(bytes, utf8, final);
  return decode_character(bytes, utf8, final);
}

// How the held bytes stand against the terminal's own key strings.
struct TerminalMatch {
  bool longer = false;              // some key string continues past them
  const KeyString* best = nullptr;  // the longest key string they start with
};

// Matches the held bytes against the terminal's key strings.
TerminalMatch match_terminal(const std::vector<KeyString>& terminal_keys, std::string_view held) {
  TerminalMatch match;
  for (const auto& entry : terminal_keys) {
    const std::string_view bytes = entry.bytes;
    if (bytes.size() > held.size()) {
      match.longer = match.longer || bytes.starts_with(held);
    } else if (held.starts_with(bytes) && (!match.best || bytes.size() > match.best->bytes.size())) {
      match.best = &entry;
    }
  }
  return match;
}

// True for a key string worth matching: not empty, not too long to hold, and not a
// lone ESC, which would hide the Esc key and every sequence behind it.
bool usable_key_string(const KeyString& entry) {
  return !entry.bytes.empty() && entry.bytes.size() <= kMaxHeldBytes && entry.bytes != "\x1b";
}

}  // namespace

std::span<const KeyCapability> key_capabilities() { return kCapabilities; }

KeyDecoder::KeyDecoder(std::vector<KeyString> terminal_keys, bool utf8) : utf8_(utf8) {
  for (auto& entry : terminal_keys)
    if (usable_key_string(entry)) terminal_keys_.push_back(std::move(entry));
}

void KeyDecoder::feed(std::uint8_t byte, std::vector<Key>& keys) {
  if (skipping_) {
    if (byte >= 0x20 && byte <= 0x3F) return;  // still inside the runaway sequence
    skipping_ = false;
    if (byte >= 0x40 && byte <= 0x7E) return;  // its final byte
  }
  held_.push_back(static_cast<char>(byte));
  settle(false, keys);
}

bool KeyDecoder::pending() const { return !held_.empty() || skipping_; }

void KeyDecoder::timeout(std::vector<Key>& keys) {
  skipping_ = false;
  settle(true, keys);
}

std::size_t KeyDecoder::held_bytes() const { return held_.size(); }

void KeyDecoder::settle(bool final, std::vector<Key>& keys) {
  while (!held_.empty()) {
    const TerminalMatch match = match_terminal(terminal_keys_, held_);
    if (match.longer && !final) return;
    if (match.best) {
      keys.push_back(match.best->key);
      held_.erase(0, match.best->bytes.size());
      continue;
    }
    const Decoded decoded = decode_builtin(held_, utf8_, final);
    if (!decoded.complete) {
      if (held_.size() >= kMaxHeldBytes) held_.clear(), skipping_ = true;
      return;
    }
    if (decoded.key) keys.push_back(*decoded.key);
    held_.erase(0, decoded.length);
  }
}

}  // namespace codemend
