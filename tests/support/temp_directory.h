// A fresh directory for a test's real files, removed with everything in it at the end.
#pragma once

#include <filesystem>

namespace codemend::testing {

class TempDirectory {
 public:
  TempDirectory();  // under the system's temporary directory
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace codemend::testing
