// Numeric list entry: a typed line turned into exactly `count` single-precision numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace codemend {

enum class ScanOutcome { accepted, overflow, type_mismatch, rejected };

struct ScanResult {
  ScanOutcome outcome = ScanOutcome::rejected;
  std::vector<float> values;  // `count` values when accepted, else empty
};

// Scans a whole line of comma-separated number fields (pure). A `count` below 1 rejects.
ScanResult scan_numbers(std::string_view line, int count);

// The building blocks of a decimal field's value, open to tests.

// significand × 2^exponent, with a 64-bit significand whose top bit is set.
struct Extended {
  std::uint64_t significand = 0;
  int exponent = 0;
};

// 10^k rounded to a 64-bit significand (nearest, ties to even), for k = ±d·8^g with d 1..7 and
// g 0..2; zero for any other k.
Extended power_of_ten(int k);

// M × 10^X by the extended-precision procedure, X clamped to -346..314, rounded to double;
// empty when the product reaches 2^1024 - 2^970.
std::optional<double> decimal_value(std::uint64_t m, int x);

}  // namespace codemend
