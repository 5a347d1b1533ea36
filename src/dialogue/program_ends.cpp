#include "dialogue/program_ends.h"

#include <chrono>
#include <new>
#include <thread>

namespace codemend {
namespace {

constexpr auto kClosingPause = std::chrono::milliseconds(200);

// The exit statuses, so a script can tell how a run ended. The fatal end exits with its
// error's number in the catalogue (see fatal_status).
constexpr int kOrderlyStatus = 0;
constexpr int kBreakStatus = 130;     // as a shell reports an end by SIGINT
constexpr int kStopStatusBase = 128;  // plus the number of the stop signal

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

// The status of a stop by `signal`.
int stop_status(int signal) { return kStopStatusBase + signal; }

// Runs one of the program's ends and gives `status`; a stop by signal during the closing
// prompt still ends with the signal's status.
template <typename End>
int finish(End end, int status) {
  try {
    end();
  } catch (const StopRequested& stop) { return stop_status(stop.signal); }
  return status;
}

}  // namespace

void end_program() { throw OrderlyEnd{}; }

int fatal_status(std::uint8_t error_number) { return error_number; }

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
  int status = kOrderlyStatus;
  try {
    steps();
  } catch (const OrderlyEnd&) {
  } catch (const InputEnded&) {
  } catch (const RunTimeError& error) {
    status = finish([&] { report_fatal_error(console, error, close_files); }, fatal_status(error.number()));
  } catch (const std::bad_alloc&) {
    // Memory that runs out during the run is the fatal end of its catalogue error.
    RunTimeError error(kOutOfMemory);
    status = finish([&] { report_fatal_error(console, error, close_files); }, fatal_status(kOutOfMemory));
  } catch (const BreakRequested&) {
    status = finish([&] { end_on_break(console, close_files); }, kBreakStatus);
  } catch (const StopRequested& stop) { status = stop_status(stop.signal); }
  close_files();
  console.restore_console();
  return status;
}

}  // namespace codemend
