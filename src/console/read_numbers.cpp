/*
 * Prompts for and scans one line per pass until the outcome is accepted; nothing from a refused
 * line is kept.
 */
#include "console/read_numbers.h"

#include "runtime/number_scanner.h"
#include "runtime/run_time_error.h"

namespace codemend {

std::vector<float> read_numbers(Console& console, int count, ErrorSite where) {
  while (true) {
    ScanResult result = scan_numbers(console.read_line("? ", where), count);
    if (result.outcome == ScanOutcome::kAccepted) return result.values;
    console.write_line("");
    // A line refused for any other reason gets only the redo message.
    if (result.outcome == ScanOutcome::kOverflow) console.write_line(error_text(kOverflow));
    if (result.outcome == ScanOutcome::kTypeMismatch) console.write_line(error_text(kTypeMismatch));
    console.write_line("Redo from start");
  }
}

}  // namespace codemend
