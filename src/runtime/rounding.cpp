/*
 * Rounds by splitting a value at its floor and comparing the fraction with one half.
 */
#include "runtime/rounding.h"

#include <cmath>

namespace codemend {

double round_half_even(double value) {
  double floor = std::floor(value);
  double fraction = value - floor;
  if (fraction > 0.5) return floor + 1;
  if (fraction < 0.5) return floor;
  // For -2.5 the floor is -3, whose remainder is -1, so the result is -2.
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace codemend
