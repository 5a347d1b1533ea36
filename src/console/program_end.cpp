/*
 * Both endings, a fatal error and a break, write their own text first and then share one closing
 * routine, which closes the files and may hold the screen for a key.
 */
#include "console/program_end.h"

#include <chrono>
#include <thread>

namespace codemend {
namespace {

constexpr auto kClosingPause = std::chrono::milliseconds(200);

// Files closed, then, on the console only, the prompt that waits for one fresh key.
void closing_sequence(Console& console, const std::function<void()>& close_files) {
  close_files();
  // Redirection of either stream is enough to skip the prompt and its wait, but the files are
  // already closed by then.
  if (console.stdin_redirected() || console.stdout_redirected()) return;
  console.report_line_end();
  console.write_report("Hit any key to return to system");
  console.flush();
  std::this_thread::sleep_for(kClosingPause);
  // Keys pressed during the pause are dropped here, so one typed too early does not end the wait.
  console.discard_keys();
  console.wait_for_key();
  console.report_line_end();
}

}  // namespace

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

}  // namespace codemend
