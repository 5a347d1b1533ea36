// The display text of a single-precision number: sign, digits, one trailing blank.
#pragma once

#include <string>

namespace codemend {

// " 2 ", "-3 ", " 1.234568E+07 ", " .5 ": at most 14 characters.
std::string number_text(float value);

}  // namespace codemend
