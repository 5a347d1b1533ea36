// Code page 437: the glyph of every screen code, and the code of a typed Unicode character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace codemend {

// The Unicode character that code page 437 shows for `code` (0 shows as a blank).
char32_t glyph_of(std::uint8_t code);

// The code page 437 code of a Unicode character, if it has one.
std::optional<std::uint8_t> code_of(char32_t character);

// Appends the UTF-8 form of a character.
void append_utf8(std::string& out, char32_t character);

}  // namespace codemend
