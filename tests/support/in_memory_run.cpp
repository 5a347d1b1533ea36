/*
 * Runs the whole program inside the test process, with a script as its input and a temporary file
 * catching its output.
 */
#include "support/in_memory_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "console/console.h"
#include "console/terminal.h"
#include "dialogue/driver.h"
#include "support/process.h"
#include "support/script_input.h"

namespace codemend::testing {

Outcome run_program_over(FileSystem& fs, const std::string& script) {
  TempDir dir;
  int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ScriptInput input(script);
  ConsoleSetup setup;
  setup.stdin_redirected = true;
  setup.stdout_redirected = true;
  setup.input = &input;
  std::unique_ptr<ByteOutput> output = descriptor_output(out);
  setup.output = output.get();
  int status;
  {
    // The inner block destroys the console before the descriptor is closed and the file is read
    // back.
    Console console(setup);
    status = run_program(console, fs);
  }
  ::close(out);
  return {status, read_file(dir.file("out"))};
}

}  // namespace codemend::testing
