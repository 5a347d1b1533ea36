#include "console/read_numbers.h"

#include "console/numeric_entry.h"

namespace codemend {

std::vector<float> read_numbers(Console& console, int count) {
  while (true) {
    ScanResult result = scan_numbers(console.read_line("? "), count);
    if (result.outcome == ScanOutcome::accepted) return result.values;
    console.write_line("");
    if (result.outcome == ScanOutcome::overflow) console.write_line("Overflow");
    if (result.outcome == ScanOutcome::type_mismatch) console.write_line("Type mismatch");
    console.write_line("Redo from start");
  }
}

}  // namespace codemend
