#include "runtime/record_counter.h"

#include <algorithm>
#include <string>

#include "runtime/number_display.h"

namespace codemend {

RecordCounter::RecordCounter(std::int64_t value) : value_(value) { set_general_text(); }

// The text from the number display itself; in place from here on when it is plain digits.
void RecordCounter::set_general_text() {
  std::string text = number_text(static_cast<float>(value_));
  length_ = std::min(text.size(), text_.size());
  std::copy_n(text.data(), length_, text_.data());
  in_place_ = value_ >= 0 && value_ < kInPlaceLimit;
}

}  // namespace codemend
