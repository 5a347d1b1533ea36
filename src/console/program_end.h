// The fatal end and the break end, and the closing prompt they share.
#pragma once

#include <functional>

#include "console/console.h"
#include "console/run_time_error.h"

namespace codemend {

// The report line of an error that no step handled, then the closing sequence.
void report_fatal_error(Console& console, const RunTimeError& error,
                        const std::function<void()>& close_files);

// "*Break*" after the typed text, then the closing sequence.
void end_on_break(Console& console, const std::function<void()>& close_files);

// The report line itself: text, module and address.
std::string report_line(const RunTimeError& error);

}  // namespace codemend
