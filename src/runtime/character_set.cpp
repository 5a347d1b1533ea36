/*
 * Detects a UTF-8 locale by matching the C library's codeset name, ignoring case, against two
 * spellings.
 */
#include "runtime/character_set.h"

#include <langinfo.h>

#include <algorithm>
#include <cctype>

namespace codemend {

bool is_utf8_name(std::string_view codeset) {
  // Only `a` is lowered, so `b` must already be in lower case.
  auto same = [](std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == y; });
  };
  return same(codeset, "utf-8") || same(codeset, "utf8");
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && is_utf8_name(codeset);
}

}  // namespace codemend
