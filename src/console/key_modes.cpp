#include "console/key_modes.h"

#include <csignal>
#include <deque>
#include <utility>

#include "console/console.h"
#include "console/signals.h"

namespace codemend {
namespace {

constexpr int kEscapeWaitMs = 30;  // how long a lone Esc waits for the rest of a sequence
constexpr int kIdleWaitMs = 50;    // how long a poll that finds no key waits for one

// The terminal's keyboard: bytes decoded into keys, and the keys kept until asked for.
class TerminalKeys : public KeyMode {
 public:
  TerminalKeys(ByteInput& input, std::vector<KeyString> key_strings, bool utf8)
      : input_(input), decoder_(std::move(key_strings), utf8) {}

  // A poll waits a little for a key, showing the screen first, so that a loop of polls
  // does not spin; the keyboard's marks are passed over.
  std::optional<std::string> poll_key(KeyWaits& waits) override {
    if (keys_.empty() && !fill_keys(0)) {
      waits.before_wait();
      fill_keys(kIdleWaitMs);
    }
    take_break();  // Ctrl-Break is no key here, nor is it left for a later line entry
    while (!keys_.empty()) {
      Key key = take();
      if (key.kind == Key::Kind::kExtended) return std::string{'\0', static_cast<char>(key.code)};
      if (!is_keyboard_mark(key.code)) return std::string(1, static_cast<char>(key.code));
    }
    return "";
  }

  // Waits with the screen shown until a key is there or Ctrl-Break comes.
  EntryWait wait_key(KeyWaits& waits, Key& key) override {
    while (keys_.empty()) {
      waits.before_wait();
      fill_keys(-1);
      if (take_break()) return EntryWait::kBroke;
      waits.between_waits();
    }
    key = take();
    return EntryWait::kKey;
  }

  // Takes a key already decoded, or one the terminal has sent and nobody has read.
  bool waiting_key(Key& key) override {
    if (keys_.empty()) fill_keys(0);
    if (keys_.empty()) return false;
    key = take();
    return true;
  }

  // Drops the keys held, those the terminal has sent since, and a part sequence.
  void discard_keys() override {
    keys_.clear();
    while (fill_keys(0)) keys_.clear();
    std::vector<Key> dropped;
    decoder_.timeout(dropped);
  }

  // Waits for any key; Ctrl-Break is none.
  void wait_for_key(KeyWaits& waits) override {
    waits.before_wait();
    while (keys_.empty()) {
      waits.between_waits();  // a stop during the closing pause must not wait for a key
      fill_keys(-1);
      take_break();
    }
    take();
  }

 private:
  // The oldest key held.
  Key take() {
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }

  // Reads what the keyboard has sent within `timeout_ms`; true when keys were added.
  bool fill_keys(int timeout_ms) {
    std::uint8_t bytes[256];
    if (decoder_.pending()) timeout_ms = kEscapeWaitMs;
    int n = input_.read(bytes, sizeof bytes, timeout_ms);
    if (n < 0) throw StopRequested{SIGHUP};  // the terminal has gone
    std::vector<Key> keys;
    for (int i = 0; i < n; ++i) decoder_.feed(bytes[i], keys);
    if (n == 0 && decoder_.pending()) decoder_.timeout(keys);
    keys_.insert(keys_.end(), keys.begin(), keys.end());
    return !keys.empty();
  }

  ByteInput& input_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
};

// Redirected standard input: its bytes read ahead, each taken as one character.
class RedirectedKeys : public KeyMode {
 public:
  explicit RedirectedKeys(ByteInput& input) : input_(input) {}

  // A poll waits for the next byte, whatever it is; the end of the input is no key.
  std::optional<std::string> poll_key(KeyWaits& waits) override {
    waits.before_wait();
    int byte;
    while ((byte = next_byte(-1)) == kNoByte) waits.between_waits();
    take_break();  // Ctrl-Break is no key here, nor is it left for a later line entry
    if (byte == kEndOfInput) return std::nullopt;
    return std::string(1, static_cast<char>(byte));
  }

  // The next byte that is a key (NUL is none), or Ctrl-Break, or the end of the input.
  EntryWait wait_key(KeyWaits& waits, Key& key) override {
    waits.before_wait();
    while (true) {
      if (take_break()) return EntryWait::kBroke;
      waits.between_waits();
      int byte = next_byte(-1);
      if (byte == kEndOfInput) return EntryWait::kInputEnded;
      if (byte > 0) {
        key = character_key(static_cast<std::uint8_t>(byte));
        return EntryWait::kKey;
      }
    }
  }

  // A byte already there, NUL passed over.
  bool waiting_key(Key& key) override {
    int byte;
    while ((byte = next_byte(0)) == 0) {}
    if (byte < 0) return false;
    key = character_key(static_cast<std::uint8_t>(byte));
    return true;
  }

  // What the input holds was written before the run, not typed ahead: nothing is dropped.
  void discard_keys() override {}

  // Waits for one byte, or for the end of the input.
  void wait_for_key(KeyWaits& waits) override {
    waits.before_wait();
    waits.between_waits();
    while (next_byte(-1) == kNoByte) {
      take_break();
      waits.between_waits();
    }
  }

 private:
  static constexpr int kNoByte = -2;
  static constexpr int kEndOfInput = -1;

  // The next byte; kNoByte when none came within `timeout_ms` (or a signal came),
  // kEndOfInput at the end of the input.
  int next_byte(int timeout_ms) {
    if (position_ == bytes_.size()) {
      if (ended_) return kEndOfInput;
      bytes_.resize(4096);
      int n = input_.read(bytes_.data(), static_cast<int>(bytes_.size()), timeout_ms);
      bytes_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      position_ = 0;
      if (n < 0) ended_ = true;
      if (n <= 0) return n < 0 ? kEndOfInput : kNoByte;
    }
    return bytes_[position_++];
  }

  ByteInput& input_;
  std::vector<std::uint8_t> bytes_;  // read ahead
  std::size_t position_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<KeyMode> terminal_keys(ByteInput& input, std::vector<KeyString> key_strings, bool utf8) {
  return std::make_unique<TerminalKeys>(input, std::move(key_strings), utf8);
}

std::unique_ptr<KeyMode> redirected_keys(ByteInput& input) { return std::make_unique<RedirectedKeys>(input); }

}  // namespace codemend
