// The signals the console answers to. Handlers only set flags (and put the terminal's
// modes back before the process stops or dies); the work happens between keys or records.
#pragma once

#include <string>

namespace codemend {

// What to put back on the terminal when the process stops or dies: its saved modes on
// a descriptor, and bytes that show the cursor again.
struct TerminalRestore {
  int fd = -1;
  std::string bytes;
};

// Installs the handlers, saving the ones found; `restore` is used from the handlers.
void install_signal_handlers(const TerminalRestore& restore);
// Puts the saved handlers back.
void restore_signal_handlers();

// Takes (and clears) the Ctrl-Break flag: a SIGINT since the last call.
bool take_break();
// Takes (and clears) the flag of a resize or a continue after a stop: draw everything again.
bool take_redraw();
// The terminating signal received (SIGTERM, SIGHUP), or 0.
int stop_signal();

// Set by the terminal after it enters its raw mode, so that a continue can enter it again.
void set_raw_mode_hook(void (*enter_raw_mode)());

}  // namespace codemend
