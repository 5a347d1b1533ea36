// Whether the locale's character set is UTF-8: one answer for the screen and the file names.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "runtime/character_set.h"

namespace codemend {
namespace {

TEST(CharacterSet, UTF8IsKnownByEitherOfItsNamesInAnyCase) {
  for (const char* name : {"UTF-8", "utf-8", "UTF8", "utf8", "Utf-8"})
    EXPECT_TRUE(is_utf8_name(name)) << name;
  for (const char* name : {"ANSI_X3.4-1968", "ISO-8859-1", "UTF-16", "utf", "", "UTF-8 "})
    EXPECT_FALSE(is_utf8_name(name)) << name;
}

TEST(CharacterSet, TheLocaleTakenDecides) {
  std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr) << "a fresh Debian has C.UTF-8";
  EXPECT_TRUE(locale_is_utf8());
  std::setlocale(LC_ALL, "C");
  EXPECT_FALSE(locale_is_utf8());
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace codemend
