// The signals the console answers to. Handlers only set flags (and put the terminal's
// modes back before the process stops or dies); the work happens between keys or records.
#pragma once

#include <termios.h>

#include <csignal>
#include <string>

namespace codemend {

// What to put back on the terminal when the process stops or dies: its modes on a
// descriptor, and bytes that show the cursor again.
struct TerminalRestore {
  int fd = -1;
  std::string bytes;
};

// Saves the terminal's modes and installs the handlers, saving the ones found; `restore` is
// used from the handlers. A terminating signal that the caller made ignored stays ignored.
void install_signal_handlers(const TerminalRestore& restore);
// Puts the saved handlers back.
void restore_signal_handlers();

// The terminal's modes as found at start, or null when it has none.
const termios* terminal_modes_as_found();
// Puts the terminal's modes as found back.
void restore_terminal_modes();

// Set by every handler that sets a flag below, after its own: one load tells the hot path
// that there is nothing to look at.
extern volatile std::sig_atomic_t signal_arrived_flag;
// Whether a flag may have been set since take_signal_arrived last cleared this one.
inline bool signal_arrived() { return signal_arrived_flag != 0; }
// Clears that mark before the flags themselves are looked at; a stop request keeps it set,
// since a stop is never taken back.
void take_signal_arrived();

// Takes (and clears) the Ctrl-Break flag: a SIGINT since the last call.
bool take_break();
// Takes (and clears) the flag of a resize or a continue after a stop: draw everything again.
bool take_redraw();
// The terminating signal received (SIGTERM, SIGHUP), or 0.
int stop_signal();

// Set by the terminal after it enters its working mode, so that a continue can enter it again.
void set_raw_mode_hook(void (*enter_raw_mode)());

}  // namespace codemend
