// The character set of the locale the program runs in.
#pragma once

#include <string_view>

namespace codemend {

// Whether a character-set name stands for UTF-8 ("UTF-8", "utf8" and their case variants).
bool is_utf8_name(std::string_view codeset);

// Whether the current locale's character set is UTF-8; call it after the locale is taken.
bool locale_is_utf8();

}  // namespace codemend
