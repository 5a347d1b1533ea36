// Test support: the run-time error a step raises.
#pragma once

#include <functional>

#include "runtime/run_time_error.h"

namespace codemend::testing {

// The number of the run-time error that `step` raises, 0 when it raises none.
inline int error_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const RunTimeError& error) { return error.number(); }
  return 0;
}

}  // namespace codemend::testing
