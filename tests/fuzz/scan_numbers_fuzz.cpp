// Any typed line of up to 255 bytes, scanned for a pair: exactly two finite values, a field
// error or a rejection, and never a crash or undefined behaviour.
#include "runtime/decimal_value.h"
#include "runtime/number_scanner.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::size_t longest_line = 255;

// Whether a scan result has one of the three permitted shapes.
bool well_formed(const codemend::ScanResult& result) {
  if (result.outcome != codemend::ScanOutcome::kAccepted) return result.values.empty();
  if (result.values.size() != 2) return false;
  for (float value : result.values)
    if (!std::isfinite(value)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > longest_line) return 0;
  std::string_view line(reinterpret_cast<const char*>(data), size);
  if (!well_formed(codemend::scan_numbers(line, 2))) __builtin_trap();
  return 0;
}
