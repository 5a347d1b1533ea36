// The lock that keeps a second copy of the program off a data directory for a whole run.
#pragma once

#include <string_view>

#include "records/file_system.h"
#include "runtime/run_time_error.h"

namespace codemend {

class DirectoryLock {
 public:
  explicit DirectoryLock(FileSystem& file_system) : file_system_(file_system) {}
  ~DirectoryLock() { release(); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  // Locks the directory of a typed data file path before the file is opened, letting go of any
  // directory held before. Raises 70 "Permission denied" when another copy holds it; goes on
  // without the lock where the directory gives none (no read permission, no such locks there).
  void lock_for(std::string_view path, ErrorSite where = ErrorSite::here());
  // Lets the directory go; nothing happens when none is held.
  void release() noexcept;
  bool held() const { return handle_ >= 0; }

 private:
  FileSystem& file_system_;
  int handle_ = -1;
};

}  // namespace codemend
