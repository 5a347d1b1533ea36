// The number scanner: a typed line turned into exactly `count` single-precision numbers (pure).
#pragma once

#include <string_view>
#include <vector>

namespace codemend {

enum class ScanOutcome { kAccepted, kOverflow, kTypeMismatch, kRejected };

struct ScanResult {
  ScanOutcome outcome = ScanOutcome::kRejected;
  std::vector<float> values;  // `count` values when accepted, else empty
};

// Scans a whole line of comma-separated number fields. A `count` below 1 rejects.
ScanResult scan_numbers(std::string_view line, int count);

}  // namespace codemend
