// An in-memory file system for tests, whose calls can be made to fail one at a time.
#pragma once

#include <csignal>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/file_system.h"

namespace codemend::testing {

// The kinds of call a test can count and make fail.
enum class Call {
  kOpen,
  kPread,
  kPwrite,
  kFstat,
  kFsync,
  kClose,
  kListDirectory,
  kLockDirectory,
  kTakeLease
};

class FakeFileSystem : public FileSystem {
 public:
  struct File {
    std::vector<std::byte> bytes;
    bool read_only = false;  // its mode lets nobody write
  };

  FakeFileSystem();  // holds the current directory "" and the root "/"

  // Makes a directory; names are written without a final slash.
  void add_directory(const std::string& name);
  // Makes (or replaces) a file; its directory must have been made.
  void add_file(const std::string& name, std::vector<std::byte> bytes = {}, bool read_only = false);
  // The file of a name, or nullptr when there is none.
  const File* file(const std::string& name) const;

  // The nth call of a kind, counted from 1 since the fake was made, fails with `error` (an errno).
  void fail(Call call, int nth, int error);
  // The nth pwrite writes only the first `bytes` bytes.
  void short_write(int nth, std::size_t bytes);
  // The nth pread comes while another program asks for the file: when the file is leased, the
  // lease-break flag goes up, as the kernel's signal would raise it.
  void break_lease_at_read(int nth) { lease_breaks_.insert(nth); }
  // How many calls of a kind have been made.
  int count(Call call) const;
  // How many calls of any kind have been made.
  int total_calls() const;
  // How many handles are open.
  std::size_t open_handles() const { return handles_.size(); }
  // Each directory lock taken and let go, in order: "lock DATA", "unlock DATA".
  const std::vector<std::string>& lock_events() const { return lock_events_; }

  bool read_only_file_system = false;  // every write access is refused with EROFS
  bool utf8 = true;

  int open(const std::string& name, int flags, unsigned mode) override;
  std::int64_t pread(int handle, std::span<std::byte> bytes, std::int64_t offset) override;
  std::int64_t pwrite(int handle, std::span<const std::byte> bytes, std::int64_t offset) override;
  int fstat(int handle, FileStatus& status) override;
  int fsync(int handle) override;
  int close(int handle) override;
  int list_directory(const std::string& directory, std::vector<std::string>& names) override;
  bool utf8_names() const override { return utf8; }
  int lock_directory(const std::string& directory) override;
  int take_lease(int handle) override;
  const volatile std::sig_atomic_t& lease_break() const override { return lease_break_; }

 private:
  struct Handle {
    std::string name;
    bool readable;
    bool writable;
    bool lock = false;  // holds the lock of the directory `name`
    bool leased = false;
  };

  // Counts a call and gives the errno it is to fail with, 0 when it is to succeed.
  int injected(Call call);
  // The errno for a name whose directory is missing or is a file, 0 when the directory exists.
  int directory_error(const std::string& name) const;
  // Opens a directory: for reading only, since it is not a file.
  int open_directory(const std::string& name, bool writing);

  std::map<std::string, File> files_;
  std::set<std::string> directories_;
  std::map<int, Handle> handles_;
  int next_handle_ = 3;
  std::map<Call, int> counts_;
  std::map<std::pair<Call, int>, int> failures_;
  std::map<int, std::size_t> short_writes_;
  std::vector<std::string> lock_events_;
  std::set<int> lease_breaks_;
  volatile std::sig_atomic_t lease_break_ = 0;
};

// Bytes from a list of small numbers, for fixtures.
std::vector<std::byte> bytes_of(std::initializer_list<int> values);

}  // namespace codemend::testing
