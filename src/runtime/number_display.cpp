#include "runtime/number_display.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace codemend {
namespace {

constexpr int kKeptDigits = 7;  // significant digits shown
constexpr int kFixedReach = 7;  // largest |E| and n + E that still show in fixed form

// A magnitude as decimal digits D (most significant first, no leading zero) times 10^exponent.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

// Multiplies a little-endian decimal digit string by a small factor in place.
void multiply_digits(std::string& little_endian, int factor) {
  int carry = 0;
  for (char& digit : little_endian) {
    int product = (digit - '0') * factor + carry;
    digit = static_cast<char>('0' + product % 10);
    carry = product / 10;
  }
  for (; carry > 0; carry /= 10) little_endian.push_back(static_cast<char>('0' + carry % 10));
}

// significand × 2^binary_exponent as an integer when it is a whole number below 2^64: the record
// numbers take this way, which needs no long multiplication.
std::optional<std::uint64_t> whole_magnitude(std::uint32_t significand, int binary_exponent) {
  if (binary_exponent >= 0) {
    if (binary_exponent > 40) return std::nullopt;  // the 24-bit significand would pass bit 63
    return std::uint64_t{significand} << binary_exponent;
  }
  if (binary_exponent <= -24) return std::nullopt;  // a fraction below 1
  std::uint32_t fraction_bits = (std::uint32_t{1} << -binary_exponent) - 1;
  if ((significand & fraction_bits) != 0) return std::nullopt;
  return significand >> -binary_exponent;
}

// The exact decimal digits of a finite, nonzero single-precision magnitude.
DecimalDigits exact_digits(float magnitude) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
  std::uint32_t biased = (bits >> 23) & 0xFF;
  std::uint32_t significand = bits & 0x7FFFFF;
  int binary_exponent = -149;
  if (biased != 0) {
    significand |= 0x800000;
    binary_exponent = static_cast<int>(biased) - 150;
  }
  DecimalDigits result;
  if (auto whole = whole_magnitude(significand, binary_exponent)) {
    result.digits = std::to_string(*whole);
    return result;
  }
  // significand × 2^e; for e < 0 that is significand × 5^-e × 10^e, all exact.
  std::string little_endian = std::to_string(significand);
  little_endian.assign(little_endian.rbegin(), little_endian.rend());
  for (int i = 0; i < binary_exponent; ++i) multiply_digits(little_endian, 2);
  for (int i = 0; i > binary_exponent; --i) multiply_digits(little_endian, 5);
  if (binary_exponent < 0) result.exponent = binary_exponent;
  result.digits.assign(little_endian.rbegin(), little_endian.rend());
  return result;
}

// Rounds to the kept digits, halves away from zero, and drops trailing zeros.
DecimalDigits rounded(DecimalDigits number) {
  std::string& digits = number.digits;
  if (static_cast<int>(digits.size()) > kKeptDigits) {
    bool round_up = digits[kKeptDigits] >= '5';
    number.exponent += static_cast<int>(digits.size()) - kKeptDigits;
    digits.resize(kKeptDigits);
    int i = kKeptDigits - 1;
    for (; round_up && i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
    if (round_up && i >= 0) ++digits[i];
    if (round_up && i < 0) digits.insert(digits.begin(), '1');
  }
  std::size_t last = digits.find_last_not_of('0');
  number.exponent += static_cast<int>(digits.size() - 1 - last);
  digits.resize(last + 1);
  return number;
}

// D × 10^E written without an exponent.
std::string fixed_form(const DecimalDigits& number) {
  int n = static_cast<int>(number.digits.size());
  int e = number.exponent;
  if (e >= 0) return number.digits + std::string(e, '0');
  if (n + e > 0) return number.digits.substr(0, n + e) + "." + number.digits.substr(n + e);
  return "." + std::string(-(n + e), '0') + number.digits;
}

// D × 10^E written as d.dddddE±xx.
std::string exponent_form(const DecimalDigits& number) {
  int n = static_cast<int>(number.digits.size());
  int exponent = number.exponent + n - 1;
  std::string text = number.digits.substr(0, 1);
  if (n > 1) text += "." + number.digits.substr(1);
  std::string magnitude = std::to_string(std::abs(exponent));
  if (magnitude.size() < 2) magnitude.insert(0, "0");
  return text + "E" + (exponent < 0 ? "-" : "+") + magnitude;
}

// The digits part of the display text for a finite magnitude.
std::string digits_text(float magnitude) {
  if (magnitude == 0) return "0";
  DecimalDigits number = rounded(exact_digits(magnitude));
  int n = static_cast<int>(number.digits.size());
  bool fixed = std::abs(number.exponent) <= kFixedReach && n + number.exponent <= kFixedReach;
  return fixed ? fixed_form(number) : exponent_form(number);
}

// The display text of a whole number of at most 7 digits: its digits exactly, since nothing
// rounds and fixed form restores any trailing zeros.
std::string short_whole_text(bool negative, std::uint32_t whole) {
  char text[kKeptDigits + 2];
  text[0] = negative ? '-' : ' ';
  char* end = std::to_chars(text + 1, text + sizeof text - 1, whole).ptr;
  *end++ = ' ';
  return std::string(text, end);
}

}  // namespace

// The display text: sign, digits, one trailing blank.
std::string number_text(float value) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  bool negative = (bits >> 31) != 0 && value != 0;
  float magnitude = std::bit_cast<float>(bits & 0x7FFFFFFFu);
  if (magnitude < 10000000.0f) {
    auto whole = static_cast<std::uint32_t>(magnitude);
    if (static_cast<float>(whole) == magnitude) return short_whole_text(negative, whole);
  }
  std::string digits;
  if (((bits >> 23) & 0xFF) == 0xFF) {
    // Never produced by the program's own numbers; shown plainly rather than misread as digits.
    digits = (bits & 0x7FFFFF) != 0 ? "NAN" : "INF";
  } else {
    digits = digits_text(magnitude);
  }
  return (negative ? "-" : " ") + digits + " ";
}

}  // namespace codemend
