// Random terminal bytes, with the Esc wait running out at random points, into the key
// decoder: it must not crash, must hold no more than its limit, must hold nothing once
// the wait has run out, and must give only extended keys the PC reports.
//
// Input: byte 0 chooses the mode (bit 0: UTF-8 locale, bit 1: terminal key strings).
// Then the bytes to feed, where 0xFF 0xFF feeds 0xFF and 0xFF followed by any other
// byte is the wait running out before that byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "console/keys.h"

namespace {

using codemend::Key;

// True for the scan codes of the extended keys the program reports.
bool reported_scan(std::uint8_t scan) {
  return scan == 3 || scan == 15 || (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) ||
         (scan >= 44 && scan <= 50) || (scan >= 59 && scan <= 68) || (scan >= 71 && scan <= 73) ||
         scan == 75 || scan == 77 || (scan >= 79 && scan <= 140);
}

// Stops the run when the decoder has broken a promise.
void check(bool holds) {
  if (!holds) std::abort();
}

// Checks the keys given so far and forgets them.
void check_keys(std::vector<Key>& keys) {
  for (const Key& key : keys) check(key.kind == Key::Kind::kCharacter || reported_scan(key.code));
  keys.clear();
}

// Terminal key strings of the kinds terminfo holds, some of them odd on purpose.
std::vector<codemend::KeyString> terminal_keys() {
  using codemend::extended_key;
  return {{"\x1b[11~", extended_key(59)}, {"\x1bOP", extended_key(60)},
          {"\233A", extended_key(72)},    {"\x1b\t", extended_key(15)},
          {"\033ab", extended_key(68)},   {"\x1b[[A", extended_key(59)},
          {"\x1b", extended_key(59)},     {std::string(40, '\x1b'), extended_key(59)}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool utf8 = data[0] & 1;
  codemend::KeyDecoder decoder(data[0] & 2 ? terminal_keys() : std::vector<codemend::KeyString>{}, utf8);
  std::vector<Key> keys;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] == 0xFF && i + 1 < size) {
      ++i;
      if (data[i] != 0xFF) {
        decoder.timeout(keys);
        check(!decoder.pending() && decoder.held_bytes() == 0);
      }
    }
    decoder.feed(data[i], keys);
    check(decoder.held_bytes() <= codemend::kMaxHeldBytes);
    check_keys(keys);
  }
  decoder.timeout(keys);
  check(!decoder.pending() && decoder.held_bytes() == 0);
  check_keys(keys);
  return 0;
}
