#include "runtime/record_counter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/number_display.h"

namespace codemend {
namespace {

// The text the counter must show: the number display's, of the count as single precision.
std::string display_of(std::int64_t value) { return number_text(static_cast<float>(value)); }

// Steps a counter from `start` `steps` times, its text checked against the display at each;
// stops at the first difference.
void expect_display_all_the_way(std::int64_t start, std::int64_t steps) {
  RecordCounter counter(start);
  for (std::int64_t i = 0; i <= steps; ++i) {
    ASSERT_EQ(counter.value(), start + i);
    ASSERT_EQ(std::string(counter.text()), display_of(counter.value())) << "at " << counter.value();
    counter.advance();
  }
}

// Every record number a pass can show in plain digits, 2 to 9,999,999, and on into the
// exponent form: every carry, every gain of a digit, and the change of form at 10^7.
TEST(RecordCounter, EveryNumberUpToTheExponentFormAsTheDisplayShowsIt) {
  expect_display_all_the_way(0, 10'000'050);
}

// The places where the text changes its kind, entered from either side and started at.
TEST(RecordCounter, Boundaries) {
  const std::pair<std::int64_t, std::int64_t> runs[] = {
      {-12, 30},             // negative numbers, zero, and plain digits again
      {9'999'990, 30},       // started just below the exponent form
      {10'000'000, 20},      // started in it
      {12'345'670, 20},      // " 1.234567E+07 ", " 1.234568E+07 " as single precision rounds
      {16'777'200, 40},      // past 2^24, where single precision skips every other number
      {99'999'990, 20},      // the exponent form gaining a digit of exponent: 9.999999E+07 to 1E+08
      {2'147'483'600, 100},  // past 2^31
      {(std::int64_t{1} << 40) - 5, 10},
  };
  for (auto [start, steps] : runs) {
    SCOPED_TRACE(::testing::Message() << "from " << start);
    expect_display_all_the_way(start, steps);
  }
}

// Started anywhere, the counter shows what the display shows, without a step.
TEST(RecordCounter, StartedAnywhere) {
  for (std::int64_t start : {std::int64_t{0}, std::int64_t{2}, std::int64_t{9}, std::int64_t{99},
                             std::int64_t{-1}, std::int64_t{1'000'000}, std::int64_t{9'999'999},
                             std::int64_t{16'777'217}, std::int64_t{-16'777'217}}) {
    RecordCounter counter(start);
    EXPECT_EQ(std::string(counter.text()), display_of(start));
  }
}

}  // namespace
}  // namespace codemend
