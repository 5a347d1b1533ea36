#include "runtime/number_scanner.h"
#include "runtime/decimal_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace codemend {

// Outcomes by name in failure messages.
void PrintTo(ScanOutcome outcome, std::ostream* out) {
  const char* names[] = {"accepted", "overflow", "type_mismatch", "rejected"};
  *out << names[static_cast<int>(outcome)];
}

namespace {

constexpr ScanOutcome ok = ScanOutcome::kAccepted;
constexpr ScanOutcome overflow = ScanOutcome::kOverflow;
constexpr ScanOutcome mismatch = ScanOutcome::kTypeMismatch;
constexpr ScanOutcome rejected = ScanOutcome::kRejected;
constexpr float flt_max = std::numeric_limits<float>::max();
constexpr float flt_tiny = std::numeric_limits<float>::denorm_min();

// One line typed for a pair, and what the scan makes of it.
struct PairCase {
  std::string line;
  ScanOutcome outcome;
  float first = 0;
  float second = 0;
};

// Checks each line against its outcome and, when accepted, the two values bit for bit.
void expect_pairs(const std::vector<PairCase>& cases) {
  for (const PairCase& c : cases) {
    ScanResult result = scan_numbers(c.line, 2);
    EXPECT_EQ(result.outcome, c.outcome) << "line \"" << c.line << "\"";
    if (c.outcome != ok) {
      EXPECT_TRUE(result.values.empty()) << "line \"" << c.line << "\"";
      continue;
    }
    ASSERT_EQ(result.values.size(), 2u) << "line \"" << c.line << "\"";
    EXPECT_EQ(std::bit_cast<std::uint32_t>(result.values[0]), std::bit_cast<std::uint32_t>(c.first))
        << "line \"" << c.line << "\" first " << result.values[0] << " expected " << c.first;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(result.values[1]), std::bit_cast<std::uint32_t>(c.second))
        << "line \"" << c.line << "\" second " << result.values[1] << " expected " << c.second;
  }
}

TEST(ScanNumbers, DocumentedLines) {
  expect_pairs({
      {"12,34", ok, 12, 34},
      {"  12  ,  34  ", ok, 12, 34},
      {",", ok, 0, 0},
      {"5,", ok, 5, 0},
      {",7", ok, 0, 7},
      {"1 2,3", ok, 12, 3},
      {"1.5E1,2D-1", ok, 15, 0.2f},
      {".1,0", ok, 0.1f, 0},
      {"16777217,1", ok, 16777216, 1},
      {"&H10,&17", ok, 16, 15},
      {"&HFFFF,1", ok, -1, 1},
      {"5!,6#", ok, 5, 6},
      {"1E-50,1", ok, 0, 1},
      {"-0,1", ok, 0, 1},  // +0: the sign of a zero is dropped
      {"1E,1", ok, 1, 1},
      {"&,5", ok, 0, 5},
      {"", rejected},
      {"5", rejected},
      {"1,2,3", rejected},
      {"1,,", rejected},
      {"1 2", rejected},
      {"1;2", rejected},
      {"abc", rejected},
      {"1.2.3,4", rejected},
      {"1E39,1", overflow},
      {"1E400,1", overflow},
      {"40000%,1", mismatch},
      {"1.5%,1", mismatch},
      {"32767%,1", ok, 32767, 1},
  });
}

TEST(ScanNumbers, DecimalShapes) {
  expect_pairs({
      {"- 5,1\t2", ok, -5, 12},
      {"1\r2,\r3\r", ok, 12, 3},  // carriage returns vanish inside a decimal field
      {"\t1\n,\n2\t", ok, 1, 2},
      {"+,-", ok, 0, 0},
      {"-.,+E5", ok, 0, 0},  // no mantissa digit: zero whatever the sign or exponent
      {"-0.000,0E400", ok, 0, 0},
      {"..,1", ok, 0, 1},  // a second point with no digit before it belongs to the field
      {"..5,1", rejected},
      {"1..,1", rejected},
      {"5.,.5", ok, 5, 0.5f},
      {"00012.50,0.0012", ok, 12.5f, 0.0012f},
      {"1e2,1d-2", ok, 100, 0.01f},
      {"1E+,1D-", ok, 1, 1},
      {"1 E - 2,3", ok, 0.01f, 3},
      {"1E+-5,1", rejected},
      {"1E5.5,1", rejected},
      {"\"1\",2", rejected},
      {"1,2x", rejected},
      {"1,2 ;", rejected},
      {"1;1E39", rejected},  // the bad terminator stops the scan before the second field
      {"1,1E39", overflow},
  });
}

// Values whose result depends on the procedure: 18 digits kept and no more, a double
// rounded again to single, the two overflow thresholds, single-precision subnormals.
TEST(ScanNumbers, DecimalValuesAtTheEdges) {
  expect_pairs({
      {"16777217.000000002,0", ok, 16777218, 0},
      // The 19th digit is not rounded in: 16777217.0000000018 lies below the double midpoint,
      // so the double is 16777217 and its single is the even 16777216 (a correctly rounded
      // conversion of the whole text would give 16777218).
      {"16777217.00000000187,0", ok, 16777216, 0},
      {"123456789012345678901234567890,0", ok, 0x1.8ee91p+96f, 0},
      {"0.000000000000000000000000000001234,0", ok, 1.234e-30f, 0},
      {"2147483647,-2147483647", ok, 2147483648.0f, -2147483648.0f},
      // 2^128 - 2^103 is where single precision overflows; the double just below it is kept.
      {"3.4028235677973362E38,-3.4028235677973362E38", ok, flt_max, -flt_max},
      {"3.4028235677973366E38,0", overflow},
      {"0,-3.4028235677973366E38", overflow},
      {"1E308,1", overflow},  // a fine double, too large for single
      {"1.401298E-45,7.1E-46", ok, flt_tiny, flt_tiny},
      {"7E-46,0", ok, 0, 0},
  });
}

// Lines longer than a typed line ever is, to reach the exponent clamp and the exponent cap.
TEST(ScanNumbers, PointPositionAndExponentOnLongLines) {
  std::string zeros400(400, '0');
  std::string zeros32760(32760, '0');
  expect_pairs({
      {"1" + zeros400 + "E-400,0", ok, 1, 0},  // X is clamped after E and P are added
      {"." + zeros400 + "1E400,0", ok, 0.1f, 0},
      {std::string(400, '9') + ",0", overflow},
      {"." + zeros32760 + "1E32767,0", ok, 1000000, 0},
      {"." + zeros32760 + "1E32768,0", ok, 0, 0},   // the exponent stopped at 3276
      {"." + zeros32760 + "1E327680,0", ok, 0, 0},  // and stays there
  });
}

TEST(ScanNumbers, RadixForms) {
  expect_pairs({
      {"&H7FFF,&H8000", ok, 32767, -32768},
      {"&HFFFF&,&H10000", ok, 65535, 65536},
      {"&h1f,&o17", ok, 31, 15},
      {"&-17,&H-1", ok, -15, -1},
      {"&H-FFFF,&H+10", ok, -65535, 16},
      {"&H7FFFFFFF,&H80000000", ok, 2147483648.0f, -2147483648.0f},
      {"&HFFFFFFFF,&O37777777777", ok, -1, -1},
      {"&H00000000FFFF,&H-FFFFFFFF", ok, -1, 1},
      {"&H,&O", ok, 0, 0},
      {"&H100000000,1", overflow},  // past 32 bits, ending at the digit that overflowed
      {"&O40000000000,1", overflow},
      {"1,&H100000000", overflow},
      {"&H1000000000,1", rejected},  // a digit after the one that overflowed is the terminator
      {"&8,1", rejected},
      {"&HG,1", rejected},
      {"& H10,1", rejected},
      {"&H5 %,1", rejected},  // the suffix must follow the digits at once
      {"&H5\r,1", rejected},
      {"-&H10,1", mismatch},  // a sign makes it decimal, and "&" is then its suffix
  });
}

TEST(ScanNumbers, TypeSuffixes) {
  expect_pairs({
      {"32768%,1", mismatch},
      {"-32768%,0%", ok, -32768, 0},
      {"-32769%,1", mismatch},
      {"00000000000000000032767%,1", ok, 32767, 1},
      {"%,1", mismatch},
      {"1E2%,1", mismatch},
      {"5 %,6 !", ok, 5, 6},
      {"1%%,1", rejected},
      {"2147483647&,-2147483648&", ok, 2147483648.0f, -2147483648.0f},
      {"2147483648&,1", mismatch},
      {"-2147483649&,1", mismatch},
      {"99999999999999999999999&,1", mismatch},
      {"&HFFFF%,&H8000%", ok, -1, -32768},
      {"&H-8000%,1", ok, -32768, 1},
      {"&H-8001%,1", mismatch},
      {"&H10000%,1", mismatch},
      {"&%,1", ok, 0, 1},  // no digit, but the all-zero upper half passes "%"
      {"&&,1", mismatch},
      {"&HFFFFFFFF&,1", mismatch},
      {"&H80000000&,1", mismatch},
      {"&H-80000000&,&H7FFFFFFF&", ok, -2147483648.0f, 2147483648.0f},
      // The suffix is judged before an overflow is reported.
      {"1E39%,1", mismatch},
      {"1E400&,1", mismatch},
      {"1E39!,1", overflow},
      {"&H100000000%,1", mismatch},
      {"&H100000000#,1", overflow},
  });
}

TEST(ScanNumbers, OtherCounts) {
  EXPECT_EQ(scan_numbers("7", 1).values, std::vector<float>{7});
  EXPECT_EQ(scan_numbers("1,,3", 3).values, (std::vector<float>{1, 0, 3}));
  EXPECT_EQ(scan_numbers("1,2", 3).outcome, rejected);
  EXPECT_EQ(scan_numbers("", 0).outcome, rejected);
}

// ---- The extended-precision procedure ----

// A small unsigned big integer, little-endian 32-bit limbs, to check roundings exactly.
struct Big {
  std::vector<std::uint32_t> limbs;
};

// The integer n.
Big big(std::uint64_t n) { return {{static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n >> 32)}}; }

// a × factor.
Big times(Big a, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (auto& limb : a.limbs) {
    carry += std::uint64_t{limb} * factor;
    limb = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  if (carry != 0) a.limbs.push_back(static_cast<std::uint32_t>(carry));
  return a;
}

// a × 2^n.
Big shifted(Big a, int n) {
  for (int i = 0; i < n; ++i) a = times(a, 2);
  return a;
}

// 10^k.
Big ten_to(int k) {
  Big n = big(1);
  for (int i = 0; i < k; ++i) n = times(n, 10);
  return n;
}

// -1, 0 or 1 as a is below, equal to or above b.
int compare(const Big& a, const Big& b) {
  std::size_t size = std::max(a.limbs.size(), b.limbs.size());
  for (std::size_t i = size; i-- > 0;) {
    std::uint32_t x = i < a.limbs.size() ? a.limbs[i] : 0;
    std::uint32_t y = i < b.limbs.size() ? b.limbs[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// |a - b|.
Big distance(Big a, Big b) {
  if (compare(a, b) < 0) std::swap(a, b);
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.limbs.size(); ++i) {
    std::int64_t d = std::int64_t{a.limbs[i]} - (i < b.limbs.size() ? b.limbs[i] : 0) - borrow;
    borrow = d < 0;
    a.limbs[i] = static_cast<std::uint32_t>(d + (borrow << 32));
  }
  return a;
}

// Every constant is 10^k to within half a unit of its 64-bit significand (ties to even).
TEST(DecimalProcedure, PowersOfTenAreNearest) {
  for (int g = 0; g < 3; ++g) {
    for (int d = 1; d <= 7; ++d) {
      int k = d << (3 * g);
      Extended up = power_of_ten(k);
      ASSERT_GE(up.significand, std::uint64_t{1} << 63) << k;
      // Scaled by 2^t so that every term is an integer: |sig·2^e - 10^k| against 2^(e-1).
      int t = std::max(0, -up.exponent) + 1;
      Big error = distance(shifted(big(up.significand), up.exponent + t), shifted(ten_to(k), t));
      int against_half = compare(error, shifted(big(1), up.exponent + t - 1));
      EXPECT_TRUE(against_half < 0 || (against_half == 0 && up.significand % 2 == 0)) << k;

      // For 10^-k, times 10^k·2^(1-e): |2·sig·10^k - 2^(1-e)| against 10^k.
      Extended down = power_of_ten(-k);
      ASSERT_GE(down.significand, std::uint64_t{1} << 63) << -k;
      Big product = big(down.significand);
      for (int i = 0; i < k; ++i) product = times(product, 10);
      Big down_error = distance(times(product, 2), shifted(big(1), 1 - down.exponent));
      EXPECT_LT(compare(down_error, ten_to(k)), 0) << -k;
    }
  }
  EXPECT_EQ(power_of_ten(1).significand, 0xA000000000000000u);
  EXPECT_EQ(power_of_ten(1).exponent, -60);
  EXPECT_EQ(power_of_ten(-1).significand, 0xCCCCCCCCCCCCCCCDu);  // 0.1 rounds up
  EXPECT_EQ(power_of_ten(-1).exponent, -67);
  EXPECT_EQ(power_of_ten(-2).significand, 0xA3D70A3D70A3D70Au);  // 0.01 rounds down
  EXPECT_EQ(power_of_ten(9).significand, 0u);                    // not a table power
  EXPECT_EQ(power_of_ten(0).significand, 0u);
}

// Results worked out with exact rational arithmetic.
TEST(DecimalProcedure, EdgesOfTheDoubleRange) {
  const double dbl_max = std::numeric_limits<double>::max();
  const double dbl_tiny = std::numeric_limits<double>::denorm_min();
  const struct {
    std::uint64_t m;
    int x;
    std::optional<double> value;
  } cases[] = {
      {179769313486231580, 291, dbl_max},  // just below 2^1024 - 2^970
      {179769313486231581, 291, std::nullopt},
      {999999999999999999, 314, std::nullopt},
      {999999999999999999, 512, std::nullopt},  // 512 has no octal digit below 8^3
      {222507385850720138, -325, std::numeric_limits<double>::min()},
      {494065645841246544, -341, dbl_tiny},
      {247032822920623272, -341, 0.0},  // just below half the smallest subnormal
      {247032822920623273, -341, dbl_tiny},
      {100000000000000000, -346, 0.0},
      {100000000000000000, -512, 0.0},
      {0, 100, 0.0},
      {123456789012345678, 0, 123456789012345678.0},
      // Each step's rounding shows: a correctly rounded conversion ends one unit lower.
      {316197040142698540, 267, 0x1.102d61f43ee26p+945},
      {101746991288122920, -54, 0x1.14fb4dd1c8adap-123},
      // M × 100 is exact in 67 bits and halfway at 64; to even is a double tie, rounded down.
      {740000000000009257, 2, 0x1.00bd33fb98bd8p+66},
  };
  for (const auto& c : cases) EXPECT_EQ(decimal_value(c.m, c.x), c.value) << c.m << "E" << c.x;
}

// The same procedure in the hardware's 64-bit-significand format, where there is one.
std::optional<double> hardware_extended(std::uint64_t m, int x) {
  long double value = static_cast<long double>(m);
  for (int g = 0; g < 3; ++g) {
    int d = (std::abs(x) >> (3 * g)) & 7;
    if (d == 0) continue;
    Extended c = power_of_ten(x < 0 ? -(d << (3 * g)) : d << (3 * g));
    value *= std::ldexp(static_cast<long double>(c.significand), c.exponent);
  }
  if (value >= 0x1.fffffffffffff8p1023L) return std::nullopt;
  return static_cast<double>(value);
}

TEST(DecimalProcedure, AgreesWithHardwareExtendedPrecision) {
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no 64-bit long double";
  std::vector<std::uint64_t> significands = {
      100000000000000000, 999999999999999999, 123456789012345678, 500000000000000000, 1, ~std::uint64_t{0}};
  std::uint64_t seed = 12345;
  for (int i = 0; i < 60; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    significands.push_back(100000000000000000 + (seed >> 11) % 900000000000000000);
  }
  for (std::uint64_t m : significands)
    for (int x = -346; x <= 314; ++x)
      ASSERT_EQ(decimal_value(m, x), hardware_extended(m, x)) << m << "E" << x;
}

}  // namespace
}  // namespace codemend
