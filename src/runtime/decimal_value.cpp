#include "runtime/decimal_value.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace codemend {
namespace {

static_assert(std::numeric_limits<double>::is_iec559, "values are IEEE 754 double precision");

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kDoubleOverflowSignificand = ~std::uint64_t{0} << 10;  // at 2^1023

// ---- Exact big integers, only to derive the powers of ten at compile time ----

constexpr int kBigLimbs = 48;  // 10^448 has 1489 bits

// An unsigned integer of up to kBigLimbs 32-bit limbs, least significant first.
struct BigUnsigned {
  std::array<std::uint32_t, kBigLimbs> limb{};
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
    x.significand = kTopBit;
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
constexpr PowerGroup kGroup0 = power_group(0);
constexpr PowerGroup kGroup1 = power_group(1);
constexpr PowerGroup kGroup2 = power_group(2);

// The constant for octal digit d of group g, for a negative or positive power.
constexpr Extended table_power(bool negative, int g, int d) {
  const PowerGroup& group = g == 0 ? kGroup0 : g == 1 ? kGroup1 : kGroup2;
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
  constexpr std::uint64_t kLowHalf = 0xFFFFFFFF;
  std::uint64_t ll = (a & kLowHalf) * (b & kLowHalf);
  std::uint64_t hl = (a >> 32) * (b & kLowHalf);
  std::uint64_t lh = (a & kLowHalf) * (b >> 32);
  std::uint64_t hh = (a >> 32) * (b >> 32);
  std::uint64_t cross = (ll >> 32) + (hl & kLowHalf) + lh;  // cannot wrap
  return {hh + (hl >> 32) + (cross >> 32), (cross << 32) | (ll & kLowHalf)};
}

// a × b rounded to a 64-bit significand, nearest, ties to even.
constexpr Extended multiply(Extended a, Extended b) {
  Wide p = multiply_wide(a.significand, b.significand);
  Extended x{p.high, a.exponent + b.exponent + 64};
  std::uint64_t rest = p.low;  // the dropped bits, scaled so that one half is kTopBit
  if ((p.high & kTopBit) == 0) {
    x.significand = (p.high << 1) | (p.low >> 63);
    rest = p.low << 1;
    --x.exponent;
  }
  bool up = rest > kTopBit || (rest == kTopBit && (x.significand & 1));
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
  if (top > 1023 || (top == 1023 && x.significand >= kDoubleOverflowSignificand)) return std::nullopt;
  int drop = top >= -1022 ? 11 : -1011 - top;  // bits below the double's last place
  if (drop > 64) return 0.0;                   // below half the smallest subnormal
  std::uint64_t kept = drop == 64 ? 0 : x.significand >> drop;
  std::uint64_t rest = drop == 64 ? x.significand : x.significand << (64 - drop);
  if (rest > kTopBit || (rest == kTopBit && (kept & 1))) ++kept;
  return std::ldexp(static_cast<double>(kept), x.exponent + drop);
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
  x = std::clamp(x, kMinDecimalPower, kMaxDecimalPower);
  int magnitude = std::abs(x);
  Extended product = loaded(m);
  for (int g = 0; g < 3; ++g) {
    int d = (magnitude >> (3 * g)) & 7;
    if (d != 0) product = multiply(product, table_power(x < 0, g, d));
  }
  return nearest_double(product);
}

}  // namespace codemend
