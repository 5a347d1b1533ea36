#include "records/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "runtime/character_set.h"

namespace codemend {
namespace {

// Runs a system call again for as long as a signal interrupts it; gives -errno on failure.
template <class Call>
auto retrying(Call call) -> decltype(call()) {
  for (;;) {
    auto result = call();
    if (result >= 0) return result;
    if (errno != EINTR) return -errno;
  }
}

// Raised by the kernel's lease-break signal: another program is opening or cutting the leased file.
volatile std::sig_atomic_t lease_break_flag = 0;

// The lease-break signal's handler: the flag alone; the pass looks at it between records.
void on_lease_break(int) { lease_break_flag = 1; }

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() : utf8_names_(locale_is_utf8()) {}
  ~PosixFileSystem() override {
    if (lease_handler_installed_) ::sigaction(SIGIO, &saved_lease_action_, nullptr);
  }

  // Opens without making the file the controlling terminal and without waiting on a pipe.
  int open(const std::string& name, int flags, unsigned mode) override {
    return retrying([&] { return ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode); });
  }

  std::int64_t pread(int handle, std::span<std::byte> bytes, std::int64_t offset) override {
    return system_pread(handle, bytes, offset);
  }

  std::int64_t pwrite(int handle, std::span<const std::byte> bytes, std::int64_t offset) override {
    return system_pwrite(handle, bytes, offset);
  }

  int fstat(int handle, FileStatus& status) override {
    struct stat info {};
    if (int result = retrying([&] { return ::fstat(handle, &info); }); result < 0) return result;
    status.regular = S_ISREG(info.st_mode);
    status.size = info.st_size;
    return 0;
  }

  int fsync(int handle) override {
    return retrying([&] { return ::fsync(handle); });
  }

  // Not retried: on Linux the handle is gone even when a signal interrupts the close.
  int close(int handle) override {
    if (::close(handle) == 0 || errno == EINTR) return 0;
    return -errno;
  }

  int list_directory(const std::string& directory, std::vector<std::string>& names) override {
    DIR* stream = ::opendir(directory.empty() ? "." : directory.c_str());
    if (stream == nullptr) return -errno;
    names.clear();
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) names.emplace_back(entry->d_name);
    int error = errno;
    ::closedir(stream);
    return error == 0 ? 0 : -error;
  }

  bool utf8_names() const override { return utf8_names_; }
  bool reads_and_writes_the_system() const override { return true; }

  // The break is told by SIGIO, whose default action would end the process: its handler goes in
  // first. SA_RESTART, so that no call of the pass or the screen is cut short by it.
  int take_lease(int handle) override {
    lease_break_flag = 0;
    if (!lease_handler_installed_) {
      struct sigaction action {};
      action.sa_handler = on_lease_break;
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      if (::sigaction(SIGIO, &action, &saved_lease_action_) != 0) return -errno;
      lease_handler_installed_ = true;
    }
    return retrying([&] { return ::fcntl(handle, F_SETLEASE, F_WRLCK); });
  }

  const volatile std::sig_atomic_t& lease_break() const override { return lease_break_flag; }

  // flock on the directory itself: no file is made, and no data file is opened to find the lock.
  int lock_directory(const std::string& directory) override {
    int handle = open(directory.empty() ? "." : directory, O_RDONLY | O_DIRECTORY, 0);
    if (handle < 0) return handle;
    int locked = retrying([&] { return ::flock(handle, LOCK_EX | LOCK_NB); });
    if (locked == 0) return handle;
    ::close(handle);
    return locked;
  }

 private:
  bool utf8_names_;
  bool lease_handler_installed_ = false;
  struct sigaction saved_lease_action_ {};
};

}  // namespace

std::unique_ptr<FileSystem> make_posix_file_system() { return std::make_unique<PosixFileSystem>(); }

}  // namespace codemend
