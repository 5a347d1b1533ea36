#include "records/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

// Whether the locale's character set is UTF-8.
bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() : utf8_names_(locale_is_utf8()) {}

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

 private:
  bool utf8_names_;
};

}  // namespace

std::unique_ptr<FileSystem> make_posix_file_system() { return std::make_unique<PosixFileSystem>(); }

}  // namespace codemend
