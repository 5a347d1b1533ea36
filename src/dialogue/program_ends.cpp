#include "dialogue/program_ends.h"

#include <chrono>
#include <thread>

namespace codemend {
namespace {

constexpr auto kClosingPause = std::chrono::milliseconds(200);

// Files closed, then, on the console only, the prompt that waits for one fresh key.
void closing_sequence(Console& console, const std::function<void()>& close_files) {
  close_files();
  if (console.stdin_redirected() || console.stdout_redirected()) return;
  console.report_line_end();
  console.write_report("Hit any key to return to system");
  console.flush();
  std::this_thread::sleep_for(kClosingPause);
  console.discard_keys();
  console.wait_for_key();
  console.report_line_end();
}

// Runs one of the program's ends and gives the exit status it leads to; a stop by signal
// during the closing prompt still ends with the signal's status.
template <typename End>
int finish(End end) {
  try {
    end();
  } catch (const StopRequested& stop) {
    return 128 + stop.signal;
  }
  return 0;
}

}  // namespace

void end_program() { throw OrderlyEnd{}; }

std::string report_line(const RunTimeError& error) {
  return std::string(error_text(error.number())) + " in " + "module " + "CODEMEND" + " at address " +
         error.address();
}

void report_fatal_error(Console& console, const RunTimeError& error,
                        const std::function<void()>& close_files) {
  console.report_line_end();
  console.write_report(report_line(error));
  console.report_line_end();
  closing_sequence(console, close_files);
}

void end_on_break(Console& console, const std::function<void()>& close_files) {
  console.discard_keys();
  console.write_report("*Break*");
  closing_sequence(console, close_files);
}

int run_to_an_end(Console& console, const std::function<void()>& close_files,
                  const std::function<void()>& steps) {
  int status = 0;
  try {
    steps();
  } catch (const OrderlyEnd&) {
  } catch (const InputEnded&) {
  } catch (const RunTimeError& error) {
    status = finish([&] { report_fatal_error(console, error, close_files); });
  } catch (const BreakRequested&) {
    status = finish([&] { end_on_break(console, close_files); });
  } catch (const StopRequested& stop) {
    status = 128 + stop.signal;
  }
  close_files();
  console.restore_console();
  return status;
}

}  // namespace codemend
