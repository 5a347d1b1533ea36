/*
 * Converts between code page 437 codes and Unicode characters, and encodes characters as UTF-8.
 * One table indexed by code holds the whole mapping: glyph_of reads it directly, while code_of
 * searches a copy sorted by character, built on its first call and kept from then on. append_utf8
 * uses neither table and works from the character's value alone.
 */
#include "runtime/glyphs.h"

#include <algorithm>
#include <array>
#include <utility>

namespace codemend {
namespace {

// What code page 437 shows for each code, 0 to 255.
// clang-format off
constexpr std::array<char32_t, 256> kGlyphs{
    // 0x00
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    // 0x10
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};
// clang-format on

// The table sorted by character, for the reverse lookup of typed characters.
std::array<std::pair<char32_t, std::uint8_t>, 255> make_reverse() {
  std::array<std::pair<char32_t, std::uint8_t>, 255> reverse{};
  // Code 0 is left out, so code c lands in slot c - 1 and the 255 slots are filled exactly.
  for (int code = 1; code < 256; ++code) reverse[code - 1] = {kGlyphs[code], static_cast<std::uint8_t>(code)};
  // Pairs compare by character first and by code second; the binary search in code_of relies on
  // this order.
  std::sort(reverse.begin(), reverse.end());
  return reverse;
}

}  // namespace

// An 8-bit code cannot index past the 256 entries, so no range check is needed.
char32_t glyph_of(std::uint8_t code) { return kGlyphs[code]; }

std::optional<std::uint8_t> code_of(char32_t character) {
  static const auto reverse = make_reverse();
  if (character == U' ') return 32;  // code 0 also shows as a blank; a typed blank is 32
  // Paired with 0, the lowest code, the probe never sorts after an entry for the same character:
  // {U'é', 0} lands on {U'é', 130}.
  auto it = std::lower_bound(reverse.begin(), reverse.end(), std::pair{character, std::uint8_t{0}});
  // For a character not in the table the search stops at the next larger one or at the end, so the
  // end test must come before the entry is read.
  if (it == reverse.end() || it->first != character) return std::nullopt;
  return it->second;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // The lead byte takes the bits above the low six: U+00E9 becomes C3 A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Four bits, then six, then six: U+2261 becomes E2 89 A1.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Every character in the table lies below 0x10000, so only characters from elsewhere take four
    // bytes.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace codemend
