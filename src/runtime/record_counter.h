// The record number a pass shows, with its display text kept beside it and stepped in place.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace codemend {

// A whole number that goes up by one at a time, and its display text: always the text that
// number_text gives for the number as a single-precision value. Where that text is the plain
// digits of a whole number below 10^7, a step changes the digits in place, as a carry does;
// elsewhere (negative numbers, and from 10^7 on, where the exponent form begins, and past 2^24,
// where single precision no longer holds every whole number) it asks number_text.
class RecordCounter {
 public:
  explicit RecordCounter(std::int64_t value);

  // One up.
  void advance() {
    ++value_;
    if (in_place_ && value_ != kInPlaceLimit) {
      step_digits();
    } else {
      set_general_text();
    }
  }

  std::int64_t value() const { return value_; }
  // Sign, digits, one trailing blank: at most 14 characters.
  std::string_view text() const { return {text_.data(), length_}; }

 private:
  static constexpr std::int64_t kInPlaceLimit = 10'000'000;

  // Adds one to the digits of the text, carrying; a carry past the first digit adds a digit.
  void step_digits() {
    char* digit = text_.data() + length_ - 2;  // the last digit, before the trailing blank
    while (*digit == '9') *digit-- = '0';
    if (digit != text_.data()) {
      ++*digit;
      return;
    }
    text_[1] = '1';  // 9...9 became 0...0: now 10...0, one digit longer
    text_[length_ - 1] = '0';
    text_[length_] = ' ';
    ++length_;
  }

  void set_general_text();

  std::int64_t value_;
  std::array<char, 16> text_{};
  std::size_t length_ = 0;
  bool in_place_ = false;  // the text is the plain digits of a number in 0 .. 10^7 - 1
};

}  // namespace codemend
