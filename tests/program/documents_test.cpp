// The manual page and the README against the catalogue: every message that can end a run
// is explained, with its exit status.
#include <gtest/gtest.h>

#include <string>

#include "runtime/run_time_error.h"
#include "support/process.h"

namespace codemend::testing {
namespace {

// The errors that can end a run on Linux. Not among them: 13 (entry shows it and asks
// again), 52 and 63 (the program always names file 1 and record numbers from 2), 55 (the
// not-found question asks again instead) and 255 (no step raises it).
constexpr ErrorNumber kEndingErrors[] = {
    kIllegalFunctionCall, kOverflow,
    kOutOfMemory,         kDeviceFault,
    kDeviceIoError,       kDiskFull,
    kInputPastEndOfFile,  kBadFileName,
    kTooManyFiles,        kDeviceUnavailable,
    kPermissionDenied,    kDiskNotReady,
    kDiskMediaError,      kPathFileAccessError,
    kPathNotFound,
};

// The text of a file of the source tree.
std::string source_file(const std::string& name) {
  return read_file(std::string(CODEMEND_SOURCE_DIR) + "/" + name);
}

// The part of a text from `start` up to the next `end`.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
  auto from = text.find(start);
  if (from == std::string::npos) return "";
  return text.substr(from, text.find(end, from + start.size()) - from);
}

TEST(Manual, ExplainsEveryEndingErrorWithItsExitStatus) {
  const std::string manual = source_file("doc/codemend.1");
  const std::string diagnostics = between(manual, "\n.SH DIAGNOSTICS\n", "\n.SH ");
  const std::string statuses = between(manual, "\n.SH EXIT STATUS\n", "\n.SH ");
  ASSERT_FALSE(diagnostics.empty());
  ASSERT_FALSE(statuses.empty());
  for (ErrorNumber number : kEndingErrors) {
    std::string text(error_text(number));
    SCOPED_TRACE(text);
    EXPECT_NE(diagnostics.find(text), std::string::npos);
    EXPECT_NE(statuses.find(".B " + std::to_string(number) + "\n" + text), std::string::npos);
  }
}

TEST(Manual, NamesTheVersionTheProgramGives) {
  std::string version = run_redirected(".", "", {"--version"}).output;
  version = version.substr(0, version.find('\n'));
  ASSERT_EQ(version.rfind("codemend ", 0), 0u) << version;
  const std::string title = between(source_file("doc/codemend.1"), ".TH ", "\n");
  EXPECT_NE(title.find("\"" + version + "\""), std::string::npos) << title;
}

TEST(Readme, ExplainsEveryEndingErrorWithItsExitStatus) {
  const std::string readme = source_file("README.md");
  for (ErrorNumber number : kEndingErrors) {
    std::string text(error_text(number));
    SCOPED_TRACE(text);
    EXPECT_NE(readme.find("| " + std::to_string(number) + " | " + text), std::string::npos);
  }
}

}  // namespace
}  // namespace codemend::testing
