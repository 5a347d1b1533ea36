// Test support: the whole program run in this process over a given file system, both standard
// streams redirected, with a script as its input.
#pragma once

#include <string>

#include "records/file_system.h"

namespace codemend::testing {

struct Outcome {
  int status;
  std::string output;  // what the program wrote to its standard output
};

Outcome run_program_over(FileSystem& fs, const std::string& script);

}  // namespace codemend::testing
