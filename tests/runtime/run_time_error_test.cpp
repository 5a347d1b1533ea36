/*
 * Checks that the listed error numbers map to their texts, and that an error's address depends on
 * the place in the code that constructs it.
 */
#include "runtime/run_time_error.h"

#include <gtest/gtest.h>

#include <regex>

namespace codemend {
namespace {

TEST(RunTimeError, CatalogueTexts) {
  const std::pair<int, const char*> cases[] = {
      {5, "Illegal function call"},    {6, "Overflow"},
      {13, "Type mismatch"},           {25, "Device fault"},
      {52, "Bad file name or number"}, {55, "File already open"},
      {57, "Device I/O error"},        {61, "Disk full"},
      {62, "Input past end of file"},  {63, "Bad record number"},
      {64, "Bad file name"},           {67, "Too many files"},
      {68, "Device unavailable"},      {70, "Permission denied"},
      {71, "Disk not ready"},          {72, "Disk-media error"},
      {75, "Path/File access error"},  {76, "Path not found"},
      {200, "Unprintable error"},
  };
  for (auto [number, text] : cases) EXPECT_EQ(error_text(number), text) << number;
}

// Gives two errors one shared construction site, so their addresses must be equal, while the error
// built directly in the test body must get another.
RunTimeError raised_here() { return RunTimeError(kDiskFull); }

TEST(RunTimeError, AddressIsFixedForThePlaceAndDiffersBetweenPlaces) {
  RunTimeError first = raised_here();
  RunTimeError again = raised_here();
  RunTimeError elsewhere(kDiskFull);
  // regex_match needs the whole address to fit: four uppercase hex digits, a colon and four more,
  // with nothing before or after.
  EXPECT_TRUE(std::regex_match(first.address(), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
  EXPECT_EQ(first.address(), again.address());
  EXPECT_NE(first.address(), elsewhere.address());
  EXPECT_STREQ(first.what(), "Disk full");
}

}  // namespace
}  // namespace codemend
