// The operating-system seam for the data files.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace codemend {

struct FileStatus {
  bool regular = false;
  std::int64_t size = 0;
};

// The system calls behind the record file. Every call returns a negative errno on failure,
// so a test can make any one of them fail with a chosen error.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int open(const std::string& name, int flags, unsigned mode) = 0;  // a handle >= 0
  virtual std::int64_t pread(int handle, std::span<std::byte> bytes, std::int64_t offset) = 0;
  virtual std::int64_t pwrite(int handle, std::span<const std::byte> bytes, std::int64_t offset) = 0;
  virtual int fstat(int handle, FileStatus& status) = 0;
  virtual int fsync(int handle) = 0;
  virtual int close(int handle) = 0;
  // The names in a directory ("" is the current one), for the case-insensitive lookup.
  virtual int list_directory(const std::string& directory, std::vector<std::string>& names) = 0;
  // Whether names are UTF-8, so that code page 437 letters of a typed path become their UTF-8 form.
  virtual bool utf8_names() const { return false; }
  // Whether pread and pwrite are the machine's own, so that a record file may call
  // system_pread and system_pwrite straight, without a virtual call a record.
  virtual bool reads_and_writes_the_system() const { return false; }
  // Takes the advisory lock of a directory ("" is the current one) without waiting: a handle
  // that holds it until it is closed, or -EWOULDBLOCK when another process holds it. A file
  // system without such locks refuses with -ENOLCK.
  virtual int lock_directory(const std::string& /*directory*/) { return -ENOLCK; }
  // Takes a write lease on an open handle and lowers `lease_break()`: another program's open
  // or truncate of the file then waits until the handle is closed, and raises the flag. Refused
  // with -EAGAIN (the file is open elsewhere), -EACCES or -EPERM (not the owner), -EINVAL (no
  // leases on this file system).
  virtual int take_lease(int /*handle*/) { return -EINVAL; }
  // The flag raised when another program asks for the leased file; read between records.
  virtual const volatile std::sig_atomic_t& lease_break() const { return kNeverBroken; }

 private:
  static inline const volatile std::sig_atomic_t kNeverBroken = 0;
};

// pread(2) as the seam gives it: run again while a signal interrupts it, -errno on failure.
inline std::int64_t system_pread(int handle, std::span<std::byte> bytes, std::int64_t offset) {
  for (;;) {
    ssize_t got = ::pread(handle, bytes.data(), bytes.size(), offset);
    if (got >= 0) return got;
    if (errno != EINTR) return -errno;
  }
}

// pwrite(2) as the seam gives it: run again while a signal interrupts it, -errno on failure.
inline std::int64_t system_pwrite(int handle, std::span<const std::byte> bytes, std::int64_t offset) {
  for (;;) {
    ssize_t put = ::pwrite(handle, bytes.data(), bytes.size(), offset);
    if (put >= 0) return put;
    if (errno != EINTR) return -errno;
  }
}

// The machine's own file system. It reads the locale's character set once, here: call it after
// the program has taken its locale from the environment.
std::unique_ptr<FileSystem> make_posix_file_system();

}  // namespace codemend
