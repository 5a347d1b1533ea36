// Every way the program ends, in one place: the orderly end, the fatal end, the break end,
// a stop by signal, and the closing sequence the fatal and break ends share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/console.h"
#include "runtime/run_time_error.h"

namespace codemend {

// Thrown by end_program and caught by run_to_an_end: the orderly end.
struct OrderlyEnd {};

// The orderly end: every open file is closed and the console restored on the way out.
[[noreturn]] void end_program();

// The report line of an error that no step handled, then the closing sequence.
void report_fatal_error(Console& console, const RunTimeError& error,
                        const std::function<void()>& close_files);

// "*Break*" after the typed text, then the closing sequence.
void end_on_break(Console& console, const std::function<void()>& close_files);

// The exit status of the fatal end by error `error_number`, the start-up failures included:
// the error's number in the catalogue.
int fatal_status(std::uint8_t error_number);

// The report line itself: text, module and address.
std::string report_line(const RunTimeError& error);

// Runs the steps of the program until one of its ends, and ends it there: files closed, the
// console restored. Returns the exit status: 0 for the orderly end, the error's number for
// the fatal end, 130 for the break end, 128 plus the signal's number for a stop.
int run_to_an_end(Console& console, const std::function<void()>& close_files,
                  const std::function<void()>& steps);

}  // namespace codemend
