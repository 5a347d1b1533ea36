#include "console/numeric_entry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace codemend {
namespace {

static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559,
              "values are IEEE 754 double and single precision");

constexpr int mantissa_digits = 18;         // significant digits that form M
constexpr int exponent_cap = 32767;         // the typed exponent stops growing past this
constexpr int min_power = -346;             // X is clamped to min_power..max_power
constexpr int max_power = 314;
constexpr std::int64_t whole_cap = 1'000'000'000'000'000;  // beyond every suffix range
constexpr double single_overflow = 0x1.ffffffp127;          // 2^128 - 2^103
constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t double_overflow_significand = ~std::uint64_t{0} << 10;  // at 2^1023

// ---- Exact big integers, only to derive the powers of ten at compile time ----

constexpr int big_limbs = 48;  // 10^448 has 1489 bits

// An unsigned integer of up to big_limbs 32-bit limbs, least significant first.
struct BigUnsigned {
  std::array<std::uint32_t, big_limbs> limb{};
  int size = 0;  // limbs in use; the top one is nonzero
};

// Multiplies in place by a 32-bit factor.
constexpr void multiply_small(BigUnsigned& n, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (int i = 0; i < n.size; ++i) {
    std::uint64_t product = std::uint64_t{n.limb[i]} * factor + carry;
    n.limb[i] = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) n.limb[n.size++] = static_cast<std::uint32_t>(carry);
}

// 10^k exactly.
constexpr BigUnsigned ten_to(int k) {
  BigUnsigned n;
  n.limb[0] = 1;
  n.size = 1;
  for (; k >= 9; k -= 9) multiply_small(n, 1'000'000'000);
  for (; k > 0; --k) multiply_small(n, 10);
  return n;
}

// 2^t exactly.
constexpr BigUnsigned two_to(int t) {
  BigUnsigned n;
  n.limb[t / 32] = std::uint32_t{1} << (t % 32);
  n.size = t / 32 + 1;
  return n;
}

// The number of bits up to the highest set one.
constexpr int bit_length(const BigUnsigned& n) {
  return n.size == 0 ? 0 : 32 * (n.size - 1) + std::bit_width(n.limb[n.size - 1]);
}

// Bit i (0 is the lowest).
constexpr bool bit_at(const BigUnsigned& n, int i) { return (n.limb[i / 32] >> (i % 32)) & 1; }

// Whether any bit below position i is set.
constexpr bool any_bit_below(const BigUnsigned& n, int i) {
  for (int j = 0; j < i; ++j)
    if (bit_at(n, j)) return true;
  return false;
}

// -1, 0 or 1 as a is below, equal to or above b.
constexpr int compare(const BigUnsigned& a, const BigUnsigned& b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (int i = a.size - 1; i >= 0; --i)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

// a -= b, for a at least b.
constexpr void subtract(BigUnsigned& a, const BigUnsigned& b) {
  std::int64_t borrow = 0;
  for (int i = 0; i < a.size; ++i) {
    std::int64_t difference = std::int64_t{a.limb[i]} - (i < b.size ? b.limb[i] : 0) - borrow;
    borrow = difference < 0 ? 1 : 0;
    a.limb[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
  }
  while (a.size > 0 && a.limb[a.size - 1] == 0) --a.size;
}

// a *= 2.
constexpr void double_in_place(BigUnsigned& a) { multiply_small(a, 2); }

// Adds one unit in the last place of a 64-bit significand, carrying into the exponent.
constexpr Extended rounded_up(Extended x) {
  if (++x.significand == 0) {
    x.significand = top_bit;
    ++x.exponent;
  }
  return x;
}

// A big integer rounded to a 64-bit significand, nearest, ties to even.
constexpr Extended nearest_extended(const BigUnsigned& n) {
  int length = bit_length(n);
  int drop = std::max(length - 64, 0);
  std::uint64_t kept = 0;
  for (int i = length - 1; i >= drop; --i) kept = (kept << 1) | (bit_at(n, i) ? 1 : 0);
  Extended x{kept << (64 - (length - drop)), length - 64};
  if (drop == 0) return x;
  bool half = bit_at(n, drop - 1);
  bool above_half = half && any_bit_below(n, drop - 1);
  return above_half || (half && (kept & 1)) ? rounded_up(x) : x;
}

// 1/n rounded to a 64-bit significand, for n above 1 and not a power of two.
constexpr Extended nearest_reciprocal(const BigUnsigned& n) {
  int t = bit_length(n);  // 2^(t-1) < n < 2^t
  BigUnsigned remainder = two_to(t);
  std::uint64_t quotient = 0;
  for (int i = 0; i < 64; ++i) {  // long division of 2^(t+63) by n, one bit at a time
    quotient <<= 1;
    if (compare(remainder, n) >= 0) {
      quotient |= 1;
      subtract(remainder, n);
    }
    double_in_place(remainder);
  }
  Extended x{quotient, -(t + 63)};
  int against_half = compare(remainder, n);  // twice the remainder against the divisor
  return against_half > 0 || (against_half == 0 && (quotient & 1)) ? rounded_up(x) : x;
}

// The constants 10^(d·8^g) and 10^-(d·8^g) of one octal group g, for d 1..7.
struct PowerGroup {
  std::array<Extended, 7> positive{};
  std::array<Extended, 7> negative{};
};

// Derives one octal group exactly.
constexpr PowerGroup power_group(int g) {
  PowerGroup group;
  for (int d = 1; d <= 7; ++d) {
    BigUnsigned power = ten_to(d << (3 * g));
    group.positive[d - 1] = nearest_extended(power);
    group.negative[d - 1] = nearest_reciprocal(power);
  }
  return group;
}

// One compile-time evaluation per group keeps each within the compilers' evaluation limits.
constexpr PowerGroup group0 = power_group(0);
constexpr PowerGroup group1 = power_group(1);
constexpr PowerGroup group2 = power_group(2);

// The constant for octal digit d of group g, for a negative or positive power.
constexpr Extended table_power(bool negative, int g, int d) {
  const PowerGroup& group = g == 0 ? group0 : g == 1 ? group1 : group2;
  return negative ? group.negative[d - 1] : group.positive[d - 1];
}

// ---- The extended-precision product ----

// The full 128-bit product of two 64-bit numbers as high and low halves.
struct Wide {
  std::uint64_t high;
  std::uint64_t low;
};

// a × b exactly, from 32-bit halves.
constexpr Wide multiply_wide(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t low_half = 0xFFFFFFFF;
  std::uint64_t ll = (a & low_half) * (b & low_half);
  std::uint64_t hl = (a >> 32) * (b & low_half);
  std::uint64_t lh = (a & low_half) * (b >> 32);
  std::uint64_t hh = (a >> 32) * (b >> 32);
  std::uint64_t cross = (ll >> 32) + (hl & low_half) + lh;  // cannot wrap
  return {hh + (hl >> 32) + (cross >> 32), (cross << 32) | (ll & low_half)};
}

// a × b rounded to a 64-bit significand, nearest, ties to even.
constexpr Extended multiply(Extended a, Extended b) {
  Wide p = multiply_wide(a.significand, b.significand);
  Extended x{p.high, a.exponent + b.exponent + 64};
  std::uint64_t rest = p.low;  // the dropped bits, scaled so that one half is top_bit
  if ((p.high & top_bit) == 0) {
    x.significand = (p.high << 1) | (p.low >> 63);
    rest = p.low << 1;
    --x.exponent;
  }
  bool up = rest > top_bit || (rest == top_bit && (x.significand & 1));
  return up ? rounded_up(x) : x;
}

// A nonzero integer as an extended number, exactly.
constexpr Extended loaded(std::uint64_t m) {
  int shift = std::countl_zero(m);
  return {m << shift, -shift};
}

// An extended number rounded to double, subnormals included; empty at 2^1024 - 2^970 and above.
std::optional<double> nearest_double(Extended x) {
  int top = x.exponent + 63;  // x lies in [2^top, 2^(top+1))
  if (top > 1023 || (top == 1023 && x.significand >= double_overflow_significand))
    return std::nullopt;
  int drop = top >= -1022 ? 11 : -1011 - top;  // bits below the double's last place
  if (drop > 64) return 0.0;                   // below half the smallest subnormal
  std::uint64_t kept = drop == 64 ? 0 : x.significand >> drop;
  std::uint64_t rest = drop == 64 ? x.significand : x.significand << (64 - drop);
  if (rest > top_bit || (rest == top_bit && (kept & 1))) ++kept;
  return std::ldexp(static_cast<double>(kept), x.exponent + drop);
}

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
  ScanOutcome outcome = ScanOutcome::accepted;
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
  if (is_suffix && !suffix_accepts(suffix, whole)) return {ScanOutcome::type_mismatch};
  if (!value || std::fabs(*value) >= single_overflow) return {ScanOutcome::overflow};
  return {ScanOutcome::accepted, static_cast<float>(*value)};
}

// What the decimal form collected.
struct DecimalField {
  bool negative = false;
  bool any_digit = false;
  bool has_point = false;
  bool has_exponent_letter = false;
  bool nonzero_seen = false;
  std::uint64_t m = 0;  // the first significant digits, up to mantissa_digits of them
  int m_digits = 0;
  std::int64_t significant_before_point = 0;
  std::int64_t zeros_after_point = 0;  // between the point and the first nonzero digit
  std::int64_t whole = 0;              // all the digits as an integer, saturated at whole_cap
  int exponent = 0;
  bool exponent_negative = false;
  bool exponent_full = false;  // the exponent has stopped growing
};

// Takes one mantissa digit into M, P and the whole-number value.
void add_mantissa_digit(DecimalField& field, int digit) {
  field.any_digit = true;
  field.whole = std::min(field.whole * 10 + digit, whole_cap);
  field.nonzero_seen = field.nonzero_seen || digit != 0;
  if (!field.nonzero_seen) {
    if (field.has_point) ++field.zeros_after_point;
    return;
  }
  if (!field.has_point) ++field.significant_before_point;
  if (field.m_digits < mantissa_digits) {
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
  for (skip_field_blanks(cursor); cursor.peek() >= '0' && cursor.peek() <= '9';
       skip_field_blanks(cursor)) {
    int grown = field.exponent * 10 + (cursor.peek() - '0');
    field.exponent_full = field.exponent_full || grown > exponent_cap;
    if (!field.exponent_full) field.exponent = grown;
    cursor.advance();
  }
}

// The power X that, with M padded to 18 digits, gives the field's magnitude.
int decimal_power(const DecimalField& field) {
  std::int64_t p = field.significant_before_point > 0
                       ? field.significant_before_point - mantissa_digits
                       : -mantissa_digits - field.zeros_after_point;
  std::int64_t x = (field.exponent_negative ? -field.exponent : field.exponent) + p;
  return static_cast<int>(std::clamp<std::int64_t>(x, min_power, max_power));
}

// The double value of a decimal field; empty when it overflows double precision.
std::optional<double> decimal_field_value(const DecimalField& field) {
  if (!field.nonzero_seen) return 0.0;  // the sign of a zero is dropped
  std::uint64_t m = field.m;
  for (int i = field.m_digits; i < mantissa_digits; ++i) m *= 10;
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
  if (overflowed && digit_value(cursor.peek(), radix) >= 0) return {ScanOutcome::accepted, 0};
  std::uint32_t pattern = negative ? 0u - digits : digits;
  bool short_pattern = (pattern >> 16) == 0;
  std::int64_t as_integer =
      short_pattern && cursor.peek() != '&' ? signed16(pattern) : signed32(pattern);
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

// The constant 10^k of the decimal procedure.
Extended power_of_ten(int k) {
  if (k < -7 * 64 || k > 7 * 64) return {};
  int magnitude = std::abs(k);
  for (int g = 0; g < 3; ++g) {
    int d = magnitude >> (3 * g);
    if (d >= 1 && d <= 7 && (d << (3 * g)) == magnitude) return table_power(k < 0, g, d);
  }
  return {};
}

// M × 10^X with a 64-bit significand rounded at each multiply, then rounded to double.
std::optional<double> decimal_value(std::uint64_t m, int x) {
  if (m == 0) return 0.0;
  x = std::clamp(x, min_power, max_power);
  int magnitude = std::abs(x);
  Extended product = loaded(m);
  for (int g = 0; g < 3; ++g) {
    int d = (magnitude >> (3 * g)) & 7;
    if (d != 0) product = multiply(product, table_power(x < 0, g, d));
  }
  return nearest_double(product);
}

// Splits the line into `count` comma-separated fields; the whole line must be used.
ScanResult scan_numbers(std::string_view line, int count) {
  if (count < 1) return {};
  Cursor cursor(line);
  std::vector<float> values;
  for (int k = 1; k <= count; ++k) {
    FieldResult field = read_field(cursor);
    if (field.outcome != ScanOutcome::accepted) return {field.outcome, {}};
    values.push_back(field.value);
    skip_item_blanks(cursor);
    bool last = k == count;
    if (last ? !cursor.at_end() : cursor.peek() != ',') return {};
    if (!last) cursor.advance();
  }
  return {ScanOutcome::accepted, std::move(values)};
}

}  // namespace codemend
