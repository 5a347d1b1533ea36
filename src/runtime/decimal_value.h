// Exact decimal conversion: M x 10^X by the extended-precision procedure, rounded to double.
#pragma once

#include <cstdint>
#include <optional>

namespace codemend {

// The decimal power is clamped to this range before the product is formed.
inline constexpr int kMinDecimalPower = -346;
inline constexpr int kMaxDecimalPower = 314;

// significand x 2^exponent, with a 64-bit significand whose top bit is set.
struct Extended {
  std::uint64_t significand = 0;
  int exponent = 0;
};

// 10^k rounded to a 64-bit significand (nearest, ties to even), for k = +-d*8^g with d 1..7 and
// g 0..2; zero for any other k.
Extended power_of_ten(int k);

// M x 10^X, X clamped to kMinDecimalPower..kMaxDecimalPower, rounded to double; empty when the
// product reaches 2^1024 - 2^970.
std::optional<double> decimal_value(std::uint64_t m, int x);

}  // namespace codemend
