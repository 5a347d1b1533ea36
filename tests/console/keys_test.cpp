/*
 * Feeds byte strings to KeyDecoder and compares the keys it reports, in order. Most tests go
 * through expect_cases, which gives each case a fresh decoder and then runs the joined bytes
 * through a single one, so a case must end cleanly without the wait. Input that only elapsed time
 * can settle goes through decode, which calls timeout when bytes are still held. The decoder keeps
 * a partial sequence between feed calls and appends to the caller's vector, so the bytes and the
 * timeout must reach the same object in stream order.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace codemend {

// Shows a key as "ch 13" or "ext 59" in failure messages (found by argument lookup).
[[maybe_unused]] static void PrintTo(const Key& key, std::ostream* out) {
  *out << (key.kind == Key::Kind::kCharacter ? "ch " : "ext ") << int{key.code};
}

namespace {

using Keys = std::vector<Key>;

Key ch(std::uint8_t code) { return character_key(code); }
Key ext(std::uint8_t scan) { return extended_key(scan); }

// Feeds the bytes one at a time, as a terminal read may deliver them.
Keys feed_all(KeyDecoder& decoder, const std::string& bytes) {
  Keys keys;
  // The cast gives bytes from 0x80 up as 128 to 255 even where plain char is signed: '\xc3'
  // arrives as 195, not -61.
  for (const char c : bytes) decoder.feed(static_cast<std::uint8_t>(c), keys);
  return keys;
}

// The keys of a burst of bytes followed by the wait running out.
Keys decode(const std::string& bytes, std::vector<KeyString> terminal_keys = {}, bool utf8 = true) {
  KeyDecoder decoder(std::move(terminal_keys), utf8);
  Keys keys = feed_all(decoder, bytes);
  // One timeout must settle whatever is held, however long the partial sequence; the expectation
  // below fails if a second would be needed.
  if (decoder.pending()) decoder.timeout(keys);
  EXPECT_FALSE(decoder.pending());
  return keys;
}

// An empty keys list is a real expectation: the bytes must be consumed without reporting anything.
struct Case {
  const char* what;
  std::string bytes;
  Keys keys;
};

// Runs each case alone, without the wait, and then all of them as one stream (so each
// sequence is seen to end exactly where the next begins).
void expect_cases(const std::vector<Case>& cases) {
  std::string stream;
  Keys all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh decoder for each case keeps bytes left over by a failing case from spoiling the next
    // one.
    KeyDecoder decoder;
    EXPECT_EQ(feed_all(decoder, c.bytes), c.keys);
    EXPECT_FALSE(decoder.pending()) << "needed the wait";
    stream += c.bytes;
    all.insert(all.end(), c.keys.begin(), c.keys.end());
  }
  // Sequences that pass alone can still fail here, when the decoder takes a byte too many or too
  // few at a boundary between cases.
  EXPECT_EQ(decode(stream), all);
}

TEST(KeyDecoder, CharacterBytes) {
  // The NUL case builds its string by count because the literal "\0" would convert to an empty
  // std::string and feed nothing.
  expect_cases({
      {"letter", "a", {ch('a')}},
      {"Enter", "\r", {ch(13)}},
      {"Backspace as DEL", "\x7f", {ch(8)}},
      {"Backspace as Ctrl-H", "\b", {ch(8)}},
      {"Tab", "\t", {ch(9)}},
      {"Ctrl-A and Ctrl-Z", "\x01\x1a", {ch(1), ch(26)}},
      {"Ctrl-\\ Ctrl-] Ctrl-^ Ctrl-_", "\x1c\x1d\x1e\x1f", {ch(28), ch(29), ch(30), ch(31)}},
      {"Ctrl-2 (and Ctrl-Space) as NUL", std::string(1, '\0'), {ext(scan::kCtrl2)}},
  });
}

// Captured from tmux 3.3 send-keys into a raw recorder, and from the xterm-256color,
// tmux-256color and screen-256color terminfo entries (cursor keys in both modes).
TEST(KeyDecoder, XtermTmuxAndScreenSequences) {
  // The number after the semicolon is 1 plus Shift 1, Alt 2 and Ctrl 4, so 6 is Ctrl with Shift
  // and 7 is Ctrl with Alt. Only one modifier survives: on F2, 6 gives the Ctrl code 95 and 7
  // gives the Alt code 105.
  expect_cases({
      {"F1..F4 (SS3)", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
      {"F5 F6 F10 F11 F12",
       "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {ext(63), ext(64), ext(scan::kF10), ext(scan::kF11), ext(scan::kF12)}},
      {"S-F1 S-F5 S-F11 S-F12",
       "\x1b[1;2P\x1b[15;2~\x1b[23;2~\x1b[24;2~",
       {ext(scan::kShiftF1), ext(88), ext(scan::kShiftF11), ext(scan::kShiftF12)}},
      {"C-F1 C-F5 C-F12",
       "\x1b[1;5P\x1b[15;5~\x1b[24;5~",
       {ext(scan::kCtrlF1), ext(98), ext(scan::kCtrlF12)}},
      {"M-F1 M-F5 M-F12", "\x1b[1;3P\x1b[15;3~\x1b[24;3~", {ext(scan::kAltF1), ext(108), ext(scan::kAltF12)}},
      {"C-S-F2 counts as Ctrl, M-C-F2 as Alt", "\x1b[1;6Q\x1b[1;7Q", {ext(95), ext(105)}},
      {"Home End (tmux)", "\x1b[1~\x1b[4~", {ext(scan::kHome), ext(scan::kEnd)}},
      {"Home End (xterm)",
       "\x1bOH\x1bOF\x1b[H\x1b[F",
       {ext(scan::kHome), ext(scan::kEnd), ext(scan::kHome), ext(scan::kEnd)}},
      {"Ins Del PgUp PgDn",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {ext(scan::kIns), ext(scan::kDel), ext(scan::kPgUp), ext(scan::kPgDn)}},
      {"arrows (CSI)",
       "\x1b[A\x1b[B\x1b[D\x1b[C",
       {ext(scan::kUp), ext(scan::kDown), ext(scan::kLeft), ext(scan::kRight)}},
      {"arrows (SS3)",
       "\x1bOA\x1bOB\x1bOD\x1bOC",
       {ext(scan::kUp), ext(scan::kDown), ext(scan::kLeft), ext(scan::kRight)}},
      {"C-Left C-Right C-Home C-End",
       "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F",
       {ext(scan::kCtrlLeft), ext(scan::kCtrlRight), ext(scan::kCtrlHome), ext(scan::kCtrlEnd)}},
      {"C-PgUp C-PgDn", "\x1b[5;5~\x1b[6;5~", {ext(scan::kCtrlPgUp), ext(scan::kCtrlPgDn)}},
      {"Shift leaves cursor keys as they are",
       "\x1b[1;2D\x1b[1;2H\x1b[3;2~",
       {ext(scan::kLeft), ext(scan::kHome), ext(scan::kDel)}},
      {"keys the PC does not report: C-Up M-Up M-Left C-Del", "\x1b[1;5A\x1b[1;3A\x1b[1;3D\x1b[3;5~", {}},
      {"Shift-Tab", "\x1b[Z", {ext(scan::kShiftTab)}},
      {"keypad Enter, 0 and / in application mode", "\x1bOM\x1bOp\x1bOo", {ch(13), ch('0'), ch('/')}},
      {"keypad 5 (begin) reports nothing", "\x1bOE\x1b[E", {}},
  });
}

// From the rxvt-unicode and linux terminfo entries; rxvt sends Alt as a leading ESC.
TEST(KeyDecoder, RxvtAndLinuxConsoleSequences) {
  // Here the final byte carries the modifier: ~ for none, $ for Shift, ^ for Ctrl and @ for both.
  // An ESC before a whole sequence means Alt, so M-Up must vanish entirely and not turn into Esc
  // followed by Up. In the linux form the second [ would count as a final byte by the general CSI
  // rule, so it needs its own handling, or the letter after it would be typed.
  expect_cases({
      {"rxvt F1..F4", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {ext(59), ext(60), ext(61), ext(62)}},
      {"rxvt Home End", "\x1b[7~\x1b[8~", {ext(scan::kHome), ext(scan::kEnd)}},
      {"rxvt S-F3 S-F10 S-F11 S-F12",
       "\x1b[25~\x1b[34~\x1b[23$\x1b[24$",
       {ext(86), ext(93), ext(scan::kShiftF11), ext(scan::kShiftF12)}},
      {"rxvt C-F1 C-F12, C-S-F11",
       "\x1b[11^\x1b[24^\x1b[23@",
       {ext(scan::kCtrlF1), ext(scan::kCtrlF12), ext(scan::kCtrlF11)}},
      {"rxvt C-Home C-End C-PgUp C-PgDn",
       "\x1b[7^\x1b[8^\x1b[5^\x1b[6^",
       {ext(scan::kCtrlHome), ext(scan::kCtrlEnd), ext(scan::kCtrlPgUp), ext(scan::kCtrlPgDn)}},
      {"rxvt C-Left C-Right (SS3)", "\x1bOd\x1bOc", {ext(scan::kCtrlLeft), ext(scan::kCtrlRight)}},
      {"rxvt S-Left S-Ins", "\x1b[d\x1b[2$", {ext(scan::kLeft), ext(scan::kIns)}},
      {"rxvt C-Up C-Del report nothing", "\x1bOa\x1b[3^", {}},
      {"rxvt M-F1 M-F12", "\x1b\x1b[11~\x1b\x1b[24~", {ext(scan::kAltF1), ext(scan::kAltF12)}},
      {"rxvt M-Up and M-unknown report nothing", "\x1b\x1b[A\x1b\x1b[99~", {}},
      {"linux F1..F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {ext(59), ext(60), ext(61), ext(62), ext(63)}},
      {"linux Shift-Tab", "\x1b\t", {ext(scan::kShiftTab)}},
      {"linux keypad 5", "\x1b[G", {}},
  });
}

TEST(KeyDecoder, AltWithLetterDigitMinusEquals) {
  // Some strings use octal \033 because a hex escape takes every hex digit that follows: "\x1ba"
  // would be a single escape 0x1ba, while "\033a" is ESC and then a. In the last case the
  // character after ESC is swallowed with it, including both bytes of a UTF-8 character.
  expect_cases({
      {"either case of a letter", "\033a\033A", {ext(30), ext(30)}},
      {"row ends Q P A L Z M",
       "\x1bq\x1bp\033a\x1bl\x1bz\x1bm",
       {ext(16), ext(25), ext(30), ext(38), ext(44), ext(50)}},
      {"digits 1 9 0", "\0331\0339\0330", {ext(scan::kAlt1), ext(128), ext(129)}},
      {"minus and equals", "\x1b-\x1b=", {ext(scan::kAltMinus), ext(scan::kAltEquals)}},
      {"Alt with other keys reports nothing", "\x1b,\x1b\x7f\x1b\r\x1b\xc3\xa9", {}},
  });
}

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  Keys keys;
  // ESC may begin a longer sequence, so feed has to hold it and report nothing yet.
  decoder.feed(27, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.timeout(keys);
  EXPECT_EQ(keys, Keys{ch(27)});
  EXPECT_FALSE(decoder.pending());

  // After two ESCs the second may still begin an Alt function key, so both are held. What follows
  // decides: nothing gives two Esc keys, while a letter takes the second ESC as its Alt and leaves
  // the first as Esc.
  EXPECT_EQ(decode("\x1b\x1b"), (Keys{ch(27), ch(27)}));
  EXPECT_EQ(decode("\x1b\033a"), (Keys{ch(27), ext(30)}));
  EXPECT_EQ(decode("\x1bO"), Keys{ext(24)});  // Alt-O
  EXPECT_EQ(decode("\x1b["), Keys{});         // Alt-[ reports nothing
  EXPECT_EQ(decode("\x1b[1;5"), Keys{});      // cut short
  // The first ESC is still reported as a key; only the unfinished CSI after it is dropped.
  EXPECT_EQ(decode("\x1b\x1b[1"), Keys{ch(27)});
}

TEST(KeyDecoder, UnknownAndBrokenSequencesSwallowNothingAfterThem) {
  // The byte that breaks a sequence is decoded afresh: in ESC [ 1 ; CR the first four bytes are
  // dropped and CR still gives 13. ESC O differs because it is complete as Alt-O, so breaking it
  // yields 24 before the CR.
  expect_cases({
      {"bracketed paste marks", "\x1b[200~ab\x1b[201~", {ch('a'), ch('b')}},
      {"unknown number and final", "\x1b[99~\x1b[5X\x1b[?1;2c", {}},
      {"sub-parameters", "\x1b[1:5D", {}},
      {"a control byte breaks a CSI", "\x1b[1;\r", {ch(13)}},
      {"ESC breaks a CSI, its own sequence survives", "\x1b[1;5\x1bOP", {ext(59)}},
      {"ESC breaks an SS3 after its parameter", "\x1bO5\x1b[A", {ext(scan::kUp)}},
      {"ESC O then a non-final is Alt-O", "\x1bO\r", {ext(24), ch(13)}},
      {"linux form broken", "\x1b[[\r", {ch(13)}},
  });
}

TEST(KeyDecoder, Utf8BackToCodePage437) {
  // Bytes are joined to a code point and then looked up in the page: C3 A9 is U+00E9, which is
  // code 130. An invalid or unmapped character reports nothing, and the byte that interrupts an
  // unfinished one is still decoded.
  expect_cases({
      {"e acute", "\xc3\xa9", {ch(130)}},
      {"superscript two", "\xc2\xb2", {ch(253)}},
      {"box and greek", "\xe2\x95\xac\xce\xb1", {ch(206), ch(224)}},
      {"smiley glyph types code 1", "\xe2\x98\xba", {ch(1)}},
      {"euro and emoji are not in the page", "\xe2\x82\xac\xf0\x9f\x98\x80", {}},
      {"lead byte then ASCII", "\303a", {ch('a')}},
      {"three-byte start then ASCII", "\xe2\202b", {ch('b')}},
      {"stray continuation", "\x80\277c", {ch('c')}},
      {"overlong, surrogate, above U+10FFFF", "\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xff", {}},
      {"a new lead ends the old one", "\xc3\xc3\xa9", {ch(130)}},
  });
  EXPECT_EQ(decode("\xe2\x82"), Keys{});  // cut short by the wait
}

TEST(KeyDecoder, EightBitBytesWithoutUtf8) {
  EXPECT_EQ(decode("\x82\xfd\xe0", {}, false), (Keys{ch(130), ch(253), ch(224)}));
  // Byte 0x82 is a whole character in this mode, so ESC takes just that byte and the letter after
  // it is typed.
  EXPECT_EQ(decode("\x1b\202a", {}, false), Keys{ch('a')});
}

TEST(KeyDecoder, TerminalKeyStringsComeFirst) {
  // The second string begins with the bytes of Alt-A, so the decoder must hold ESC a until another
  // byte or the wait decides. With b the string matches; with c it falls back to Alt-A and then a
  // typed c.
  const std::vector<KeyString> terminal{
      {"\x1bOP", ext(scan::kF12)},  // overrides the usual F1
      {"\033ab", ext(scan::kF10)},  // longer than Alt-A
      {"\233A", ext(scan::kUp)},    // 8-bit CSI, not UTF-8
      {"\x1b", ext(scan::kF1)},     // a lone ESC is ignored
      {"", ext(scan::kF1)},
  };
  EXPECT_EQ(decode("\x1bOP", terminal), Keys{ext(scan::kF12)});
  EXPECT_EQ(decode("\033ab", terminal), Keys{ext(scan::kF10)});
  EXPECT_EQ(decode("\033ac", terminal), (Keys{ext(30), ch('c')}));
  EXPECT_EQ(decode("\033a", terminal), Keys{ext(30)});
  EXPECT_EQ(decode("\233A\xc3\xa9", terminal), (Keys{ext(scan::kUp), ch(130)}));
  EXPECT_EQ(decode("\x1b\x1b[A", terminal), Keys{});
  EXPECT_EQ(decode("\x1b", terminal), Keys{ch(27)});
}

TEST(KeyDecoder, RunawaySequenceIsDroppedAndHoldsLittle) {
  KeyDecoder decoder;
  Keys keys;
  for (const char c : std::string("\x1b[") + std::string(1000, '1') + "A") {
    decoder.feed(static_cast<std::uint8_t>(c), keys);
    // Checked after each byte, since a buffer that grew and was then emptied by the final A would
    // pass a check made only at the end.
    ASSERT_LE(decoder.held_bytes(), kMaxHeldBytes);
  }
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(feed_all(decoder, "x\x1b[B"), (Keys{ch('x'), ext(scan::kDown)}));
  // feed_all fills a vector of its own, so this one holds only what the runaway produced; the
  // final A must not come out as an arrow or a letter.
  EXPECT_TRUE(keys.empty());

  // A runaway that stops without its final byte ends with the wait.
  EXPECT_EQ(decode(std::string("\x1b[") + std::string(100, ';')), Keys{});
  KeyDecoder cut;
  feed_all(cut, std::string("\x1b[") + std::string(100, ';'));
  cut.timeout(keys);
  // The same decoder is used on purpose. The digit 1 is also a parameter byte, so a decoder still
  // skipping the runaway after the timeout would swallow it.
  EXPECT_EQ(feed_all(cut, "1"), Keys{ch('1')});
}

}  // namespace
}  // namespace codemend
