// Terminfo padding: a delay in a capability is never sent to the terminal as text.
#include "console/terminfo.h"

#include <gtest/gtest.h>

namespace codemend::terminfo {
namespace {

TEST(Terminfo, PaddingIsLeftOutAndEverythingElseKept) {
  struct Case {
    const char* capability;
    const char* sent;
  };
  const Case cases[] = {
      {"\033[H\033[J$<50>", "\033[H\033[J"},               // vt100's clear
      {"\033[%i%p1%d;%p2%dH$<5>", "\033[%i%p1%d;%p2%dH"},  // vt100's cup, before its parameters
      {"$<2>\033[1m$<2.5*/>x", "\033[1mx"},                // leading, fractional, proportional, mandatory
      {"$<>$<x>$<5", "$<>$<x>$<5"},                        // not paddings: kept as they are
      {"a$$<3>b", "a$b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(without_padding(c.capability), c.sent) << c.capability;
}

}  // namespace
}  // namespace codemend::terminfo
