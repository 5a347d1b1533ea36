// The operating-system seam of the console: the terminal (termios and terminfo), redirected
// standard input and output, and the choice between them at start.
#pragma once

#include <memory>

#include "console/console.h"

namespace codemend {

// The console's devices as found at start; owns them and gives them back on destruction.
class ConsoleDevices {
 public:
  virtual ~ConsoleDevices() = default;
  virtual ConsoleSetup setup() = 0;
};

// Finds out what standard input and output are, takes the terminal over (saving its
// modes and the signal handlers first) and says how the console is to work.
std::unique_ptr<ConsoleDevices> open_console_devices(bool utf8);

// Bytes written to a descriptor as far as it takes them: redirected standard output.
std::unique_ptr<ByteOutput> descriptor_output(int fd);

}  // namespace codemend
