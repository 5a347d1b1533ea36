// Test support: redirected standard input holding a fixed script, then its end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "console/console.h"

namespace codemend::testing {

class ScriptInput : public ByteInput {
 public:
  explicit ScriptInput(std::string script) : script_(std::move(script)) {}
  int read(std::uint8_t* bytes, int size, int) override {
    if (position_ == script_.size()) return -1;
    int n = std::min(size, static_cast<int>(script_.size() - position_));
    std::copy_n(script_.data() + position_, n, bytes);
    position_ += static_cast<std::size_t>(n);
    return n;
  }

 private:
  std::string script_;
  std::size_t position_ = 0;
};

}  // namespace codemend::testing
