/*
 * Checks that the codes 1 to 255 each have their own Unicode glyph and map back from it, and that
 * glyphs are written correctly as UTF-8.
 */
#include "runtime/glyphs.h"

#include <gtest/gtest.h>

#include <set>

namespace codemend {
namespace {

TEST(Glyphs, KnownCodes) {
  EXPECT_EQ(glyph_of(1), U'☺');
  EXPECT_EQ(glyph_of(65), U'A');
  EXPECT_EQ(glyph_of(127), U'⌂');
  EXPECT_EQ(glyph_of(130), U'é');
  EXPECT_EQ(glyph_of(176), U'░');
  EXPECT_EQ(glyph_of(219), U'█');
  EXPECT_EQ(glyph_of(253), U'²');
}

TEST(Glyphs, EveryCodeFromOneUpHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  // An int, because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int code = 1; code < 256; ++code) {
    char32_t glyph = glyph_of(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
    EXPECT_EQ(code_of(glyph), code);
  }
  EXPECT_EQ(code_of(U'€'), std::nullopt);
}

TEST(Glyphs, Utf8Forms) {
  std::string out;
  // One character for each UTF-8 length, from one byte to four.
  for (char32_t c : {U'A', U'é', U'░', U'\U0001F600'}) append_utf8(out, c);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace codemend
