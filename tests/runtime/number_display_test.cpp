#include "runtime/number_display.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace codemend {
namespace {

TEST(NumberDisplay, Texts) {
  const std::pair<float, const char*> cases[] = {
      // The documented examples.
      {2.0f, " 2 "},
      {32767.0f, " 32767 "},
      {1234567.0f, " 1234567 "},
      {1234567.5f, " 1234568 "},
      {1999999.5f, " 2000000 "},
      {12345678.0f, " 1.234568E+07 "},
      {10000000.0f, " 1E+07 "},
      {123.456f, " 123.456 "},  // exactly 123.456001281...
      {0.5f, " .5 "},
      {0.0000001f, " .0000001 "},
      {0.00000001f, " 1E-08 "},  // 9.99999993...E-09 carries into the next power
      {0.00000015f, " 1.5E-07 "},
      {0.0f, " 0 "},
      {-3.0f, "-3 "},
      // Around them.
      {-0.0f, " 0 "},
      {9999999.0f, " 9999999 "},
      {1234567.375f, " 1234567 "},  // below the half: rounds down
      {99999992.0f, " 9.999999E+07 "},
      {1e38f, " 1E+38 "},  // 9.9999997E+37 carries
      {0.1f, " .1 "},
      {0.0000012345678f, " 1.234568E-06 "},  // 7 digits but E = -12: exponent form
      {0.00012f, " .00012 "},
      {-1.5e-7f, "-1.5E-07 "},
      {9223372036854775808.0f, " 9.223372E+18 "},   // 2^63, the largest power of two taken whole
      {18446742974197923840.0f, " 1.844674E+19 "},  // (2^24 - 1) * 2^40, the largest taken whole
      {18446744073709551616.0f, " 1.844674E+19 "},  // 2^64: digits by long multiplication again
      {8388607.5f, " 8388608 "},                    // the last halves below 2^23
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      {-std::numeric_limits<float>::max(), "-3.402823E+38 "},
      {std::numeric_limits<float>::min(), " 1.175494E-38 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
      {-2 * std::numeric_limits<float>::denorm_min(), "-2.802597E-45 "},
  };
  for (auto [value, text] : cases) EXPECT_EQ(number_text(value), text) << value;
}

// Record numbers switch from fixed to exponent form at 10000000.
TEST(NumberDisplay, WholeNumbersAreFixedBelowTenMillion) {
  for (float value = 1; value < 10000000; value = value * 3 + 1) {
    std::string digits = std::to_string(static_cast<long>(value));
    EXPECT_EQ(number_text(value), " " + digits + " ");
  }
}

// Over floats of every magnitude: short, well-formed, and worth the value to 7 digits.
TEST(NumberDisplay, EveryMagnitudeReadsBackWithinSevenDigits) {
  for (std::uint64_t bits = 1; bits < 0x7F800000u; bits += 100003) {
    float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    for (float signed_value : {value, -value}) {
      std::string text = number_text(signed_value);
      ASSERT_LE(text.size(), 14u) << text;
      ASSERT_EQ(text.front(), signed_value < 0 ? '-' : ' ') << text;
      ASSERT_EQ(text.back(), ' ') << text;
      ASSERT_NE(text[1], '0') << text;  // no zero before a point, no leading zero
      double shown = std::strtod(text.c_str() + 1, nullptr);
      double exact = std::fabs(static_cast<double>(signed_value));
      double last_place = std::pow(10.0, std::floor(std::log10(exact)) - 6);
      ASSERT_LE(std::fabs(shown - exact), last_place / 2 * (1 + 1e-9)) << text << " for " << exact;
    }
  }
}

}  // namespace
}  // namespace codemend
