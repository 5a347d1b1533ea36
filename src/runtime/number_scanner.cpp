#include "runtime/number_scanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "runtime/decimal_value.h"

namespace codemend {
namespace {

static_assert(std::numeric_limits<float>::is_iec559, "values are IEEE 754 single precision");

constexpr int kMantissaDigits = 18;                        // significant digits that form M
constexpr int kExponentCap = 32767;                        // the typed exponent stops growing past this
constexpr std::int64_t kWholeCap = 1'000'000'000'000'000;  // beyond every suffix range
constexpr double kSingleOverflow = 0x1.ffffffp127;         // 2^128 - 2^103

// ---- Scanning the line ----

// A read position in the line; peek gives -1 at the end of the line.
class Cursor {
 public:
  explicit Cursor(std::string_view line) : line_(line) {}
  int peek() const { return at_end() ? -1 : static_cast<unsigned char>(line_[position_]); }
  bool at_end() const { return position_ >= line_.size(); }
  void advance() { ++position_; }

 private:
  std::string_view line_;
  std::size_t position_ = 0;
};

// Blanks skipped before a field and before a terminator.
bool is_item_blank(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// Blanks ignored anywhere inside a decimal field.
bool is_field_blank(int c) { return is_item_blank(c) || c == '\r'; }

// Moves past item blanks.
void skip_item_blanks(Cursor& cursor) {
  while (is_item_blank(cursor.peek())) cursor.advance();
}

// Moves past decimal field blanks.
void skip_field_blanks(Cursor& cursor) {
  while (is_field_blank(cursor.peek())) cursor.advance();
}

// The value of c as a digit of the radix, or -1.
int digit_value(int c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < radix ? value : -1;
}

// A field's value, or the field error that ended the scan.
struct FieldResult {
  ScanOutcome outcome = ScanOutcome::kAccepted;
  float value = 0;
};

// What the type suffix checks: the field's whole-number value, if it is one.
struct WholeNumber {
  std::optional<std::int64_t> value;
  bool short_pattern = false;  // a radix pattern with its upper 16 bits zero passes "%"
};

// Whether the suffix character accepts the field.
bool suffix_accepts(int suffix, const WholeNumber& whole) {
  auto within = [&](std::int64_t low, std::int64_t high) {
    return whole.value && *whole.value >= low && *whole.value <= high;
  };
  if (suffix == '%') return whole.short_pattern || within(-32768, 32767);
  if (suffix == '&') return within(-2147483648LL, 2147483647LL);
  return true;
}

// The common end of a field: the suffix check first, then any overflow, then single precision.
FieldResult finish_field(Cursor& cursor, std::optional<double> value, const WholeNumber& whole) {
  int suffix = cursor.peek();
  bool is_suffix = suffix == '!' || suffix == '#' || suffix == '%' || suffix == '&';
  if (is_suffix) cursor.advance();
  if (is_suffix && !suffix_accepts(suffix, whole)) return {ScanOutcome::kTypeMismatch};
  if (!value || std::fabs(*value) >= kSingleOverflow) return {ScanOutcome::kOverflow};
  return {ScanOutcome::kAccepted, static_cast<float>(*value)};
}

// What the decimal form collected.
struct DecimalField {
  bool negative = false;
  bool any_digit = false;
  bool has_point = false;
  bool has_exponent_letter = false;
  bool nonzero_seen = false;
  std::uint64_t m = 0;  // the first significant digits, up to kMantissaDigits of them
  int m_digits = 0;
  std::int64_t significant_before_point = 0;
  std::int64_t zeros_after_point = 0;  // between the point and the first nonzero digit
  std::int64_t whole = 0;              // all the digits as an integer, saturated at kWholeCap
  int exponent = 0;
  bool exponent_negative = false;
  bool exponent_full = false;  // the exponent has stopped growing
};

// Takes one mantissa digit into M, P and the whole-number value.
void add_mantissa_digit(DecimalField& field, int digit) {
  field.any_digit = true;
  field.whole = std::min(field.whole * 10 + digit, kWholeCap);
  field.nonzero_seen = field.nonzero_seen || digit != 0;
  if (!field.nonzero_seen) {
    if (field.has_point) ++field.zeros_after_point;
    return;
  }
  if (!field.has_point) ++field.significant_before_point;
  if (field.m_digits < kMantissaDigits) {
    field.m = field.m * 10 + static_cast<std::uint64_t>(digit);
    ++field.m_digits;
  }
}

// Reads digits and at most one point; a second point ends the mantissa.
void read_mantissa(Cursor& cursor, DecimalField& field) {
  for (;;) {
    skip_field_blanks(cursor);
    int c = cursor.peek();
    if (c >= '0' && c <= '9') {
      add_mantissa_digit(field, c - '0');
    } else if (c == '.' && !field.has_point) {
      field.has_point = true;
    } else {
      // A second point is part of the field only when no digit came before it.
      if (c == '.' && !field.any_digit) cursor.advance();
      return;
    }
    cursor.advance();
  }
}

// Reads the exponent's optional sign and digits after the letter.
void read_exponent(Cursor& cursor, DecimalField& field) {
  skip_field_blanks(cursor);
  if (cursor.peek() == '+' || cursor.peek() == '-') {
    field.exponent_negative = cursor.peek() == '-';
    cursor.advance();
  }
  for (skip_field_blanks(cursor); cursor.peek() >= '0' && cursor.peek() <= '9'; skip_field_blanks(cursor)) {
    int grown = field.exponent * 10 + (cursor.peek() - '0');
    field.exponent_full = field.exponent_full || grown > kExponentCap;
    if (!field.exponent_full) field.exponent = grown;
    cursor.advance();
  }
}

// The power X that, with M padded to 18 digits, gives the field's magnitude.
int decimal_power(const DecimalField& field) {
  std::int64_t p = field.significant_before_point > 0 ? field.significant_before_point - kMantissaDigits
                                                      : -kMantissaDigits - field.zeros_after_point;
  std::int64_t x = (field.exponent_negative ? -field.exponent : field.exponent) + p;
  return static_cast<int>(std::clamp<std::int64_t>(x, kMinDecimalPower, kMaxDecimalPower));
}

// The double value of a decimal field; empty when it overflows double precision.
std::optional<double> decimal_field_value(const DecimalField& field) {
  if (!field.nonzero_seen) return 0.0;  // the sign of a zero is dropped
  std::uint64_t m = field.m;
  for (int i = field.m_digits; i < kMantissaDigits; ++i) m *= 10;
  std::optional<double> value = decimal_value(m, decimal_power(field));
  if (value && field.negative) value = -*value;
  return value;
}

// Reads a decimal field, its suffix and the blanks after it.
FieldResult read_decimal(Cursor& cursor) {
  DecimalField field;
  skip_field_blanks(cursor);
  if (cursor.peek() == '+' || cursor.peek() == '-') {
    field.negative = cursor.peek() == '-';
    cursor.advance();
  }
  read_mantissa(cursor, field);
  int letter = cursor.peek();
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    field.has_exponent_letter = true;
    cursor.advance();
    read_exponent(cursor, field);
  }
  skip_field_blanks(cursor);
  WholeNumber whole;
  if (field.any_digit && !field.has_point && !field.has_exponent_letter)
    whole.value = field.negative ? -field.whole : field.whole;
  return finish_field(cursor, decimal_field_value(field), whole);
}

// A 32-bit pattern read as a signed 32-bit integer.
std::int64_t signed32(std::uint32_t pattern) {
  return pattern >= 0x80000000u ? std::int64_t{pattern} - 0x100000000LL : pattern;
}

// The low 16 bits of a pattern read as a signed 16-bit integer.
std::int64_t signed16(std::uint32_t pattern) {
  std::int64_t low = pattern & 0xFFFF;
  return low >= 0x8000 ? low - 0x10000 : low;
}

// Reads a radix field from its "&", and its suffix.
FieldResult read_radix(Cursor& cursor) {
  cursor.advance();
  int radix = 8;
  int letter = cursor.peek();
  if (letter == 'H' || letter == 'h') radix = 16;
  if (letter == 'H' || letter == 'h' || letter == 'O' || letter == 'o') cursor.advance();
  bool negative = cursor.peek() == '-';
  if (cursor.peek() == '+' || cursor.peek() == '-') cursor.advance();
  std::uint32_t digits = 0;
  bool any_digit = false;
  bool overflowed = false;
  for (int d; !overflowed && (d = digit_value(cursor.peek(), radix)) >= 0; cursor.advance()) {
    std::uint64_t grown = std::uint64_t{digits} * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    overflowed = grown > 0xFFFFFFFFu;
    digits = static_cast<std::uint32_t>(grown);
    any_digit = true;
  }
  // The scan stops after the digit that overflowed; a digit after it is left to reject the line.
  if (overflowed && digit_value(cursor.peek(), radix) >= 0) return {ScanOutcome::kAccepted, 0};
  std::uint32_t pattern = negative ? 0u - digits : digits;
  bool short_pattern = (pattern >> 16) == 0;
  std::int64_t as_integer = short_pattern && cursor.peek() != '&' ? signed16(pattern) : signed32(pattern);
  WholeNumber whole;
  whole.short_pattern = short_pattern && !overflowed;
  if (any_digit && !overflowed) whole.value = negative ? -std::int64_t{digits} : std::int64_t{digits};
  std::optional<double> value;
  if (!overflowed) value = static_cast<double>(as_integer);
  return finish_field(cursor, value, whole);
}

// Reads one number field at the cursor.
FieldResult read_field(Cursor& cursor) {
  skip_item_blanks(cursor);
  return cursor.peek() == '&' ? read_radix(cursor) : read_decimal(cursor);
}

}  // namespace

// Splits the line into `count` comma-separated fields; the whole line must be used.
ScanResult scan_numbers(std::string_view line, int count) {
  if (count < 1) return {};
  Cursor cursor(line);
  std::vector<float> values;
  for (int k = 1; k <= count; ++k) {
    FieldResult field = read_field(cursor);
    if (field.outcome != ScanOutcome::kAccepted) return {field.outcome, {}};
    values.push_back(field.value);
    skip_item_blanks(cursor);
    bool last = k == count;
    if (last ? !cursor.at_end() : cursor.peek() != ',') return {};
    if (!last) cursor.advance();
  }
  return {ScanOutcome::kAccepted, std::move(values)};
}

}  // namespace codemend
