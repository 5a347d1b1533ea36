// How a number becomes an integer here: to the nearest, halves to the even neighbour.
#pragma once

namespace codemend {

// The nearest whole number, halves to the even neighbour.
double round_half_even(double value);

}  // namespace codemend
