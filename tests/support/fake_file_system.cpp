/*
 * Keeps files, directories and open handles in memory and answers file calls as the system would,
 * with zero or a positive result on success and a negated errno value on failure. Each simulated
 * call goes through injected, which counts it and looks up a failure planned for that call number,
 * so plans must be made before the call they name. Handles refer to files by name, so bytes
 * written through one handle are seen at once by reads through another. Locks are handles too,
 * released by close.
 */
#include "support/fake_file_system.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace codemend::testing {
namespace {

// A directory name as the fake keeps it: without the final slash, save for the root.
std::string directory_key(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

// The directory of a name without its final slash: "" for the current one, "/" for the root.
std::string parent_of(const std::string& name) {
  auto slash = name.rfind('/');
  if (slash == std::string::npos) return "";
  // The slash is kept in the cut so that the root survives: "/a" gives "/", while "d/a" gives "d/"
  // and then "d".
  return directory_key(name.substr(0, slash + 1));
}

// The last part of a name.
std::string base_of(const std::string& name) {
  auto slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::vector<std::byte> bytes_of(std::initializer_list<int> values) {
  std::vector<std::byte> bytes;
  for (int value : values) bytes.push_back(static_cast<std::byte>(value));
  return bytes;
}

// The current directory and the root exist from the start, so "a" and "/a" can be opened without
// add_directory.
FakeFileSystem::FakeFileSystem() : directories_{"", "/"} {}

void FakeFileSystem::add_directory(const std::string& name) { directories_.insert(directory_key(name)); }

// Replaces any file of that name. The parent directory is not created: opening "d/a" fails with
// ENOENT until "d" is added.
void FakeFileSystem::add_file(const std::string& name, std::vector<std::byte> bytes, bool read_only) {
  files_[name] = File{std::move(bytes), read_only};
}

const FakeFileSystem::File* FakeFileSystem::file(const std::string& name) const {
  auto found = files_.find(name);
  return found == files_.end() ? nullptr : &found->second;
}

// Calls are numbered from 1 for each kind separately, failed ones included; error is a positive
// errno value.
void FakeFileSystem::fail(Call call, int nth, int error) { failures_[{call, nth}] = error; }

void FakeFileSystem::short_write(int nth, std::size_t bytes) { short_writes_[nth] = bytes; }

int FakeFileSystem::count(Call call) const {
  auto found = counts_.find(call);
  return found == counts_.end() ? 0 : found->second;
}

int FakeFileSystem::total_calls() const {
  int total = 0;
  for (const auto& [call, calls] : counts_) total += calls;
  return total;
}

// Counts before the lookup, so the first call is number 1. Returns a positive errno value, or 0
// for no failure, and callers negate it.
int FakeFileSystem::injected(Call call) {
  auto found = failures_.find({call, ++counts_[call]});
  return found == failures_.end() ? 0 : found->second;
}

// Looks at the immediate parent only: ENOTDIR when it is a file, ENOENT when it is unknown.
int FakeFileSystem::directory_error(const std::string& name) const {
  std::string parent = parent_of(name);
  if (directories_.count(parent) != 0) return 0;
  return files_.count(parent) != 0 ? ENOTDIR : ENOENT;
}

// The handle is marked readable, yet pread on it finds no file of that name and answers EISDIR.
int FakeFileSystem::open_directory(const std::string& name, bool writing) {
  if (writing) return -EISDIR;
  handles_[next_handle_] = Handle{name, true, false};
  return next_handle_++;
}

int FakeFileSystem::open(const std::string& name, int flags, unsigned) {
  if (int error = injected(Call::kOpen)) return -error;
  if (int error = directory_error(name)) return -error;
  int access = flags & O_ACCMODE;
  bool writing = access != O_RDONLY;
  if (directories_.count(directory_key(name)) != 0) return open_directory(name, writing);
  auto found = files_.find(name);
  if (found != files_.end() && (flags & O_CREAT) && (flags & O_EXCL)) return -EEXIST;
  if (found == files_.end() && !(flags & O_CREAT)) return -ENOENT;
  // Comes after the existence checks, so a missing file opened without O_CREAT reports ENOENT even
  // on a read-only file system.
  if (writing && read_only_file_system) return -EROFS;
  if (found == files_.end()) found = files_.emplace(name, File{}).first;
  if (writing && found->second.read_only) return -EACCES;
  handles_[next_handle_] = Handle{name, access != O_WRONLY, writing};
  return next_handle_++;
}

std::int64_t FakeFileSystem::pread(int handle, std::span<std::byte> bytes, std::int64_t offset) {
  if (int error = injected(Call::kPread)) return -error;
  auto found = handles_.find(handle);
  // injected has already counted this read, so count gives its own number. The break is only noted
  // here; the read goes on and still returns its bytes.
  if (found != handles_.end() && found->second.leased && lease_breaks_.count(count(Call::kPread)) != 0)
    lease_break_ = 1;
  if (found == handles_.end() || !found->second.readable) return -EBADF;
  auto file = files_.find(found->second.name);
  if (file == files_.end()) return -EISDIR;
  const auto& data = file->second.bytes;
  if (offset >= static_cast<std::int64_t>(data.size())) return 0;
  // A read across the end is cut short: 4 bytes asked at offset 8 of a 10-byte file give 2.
  auto got = std::min(bytes.size(), data.size() - static_cast<std::size_t>(offset));
  std::copy_n(data.begin() + offset, got, bytes.begin());
  return static_cast<std::int64_t>(got);
}

std::int64_t FakeFileSystem::pwrite(int handle, std::span<const std::byte> bytes, std::int64_t offset) {
  // Taken before injected raises the count, hence the 1 added; both then use the same number for
  // this write.
  int nth = count(Call::kPwrite) + 1;
  if (int error = injected(Call::kPwrite)) return -error;
  auto found = handles_.find(handle);
  if (found == handles_.end() || !found->second.writable) return -EBADF;
  std::size_t length = bytes.size();
  if (auto cut = short_writes_.find(nth); cut != short_writes_.end()) length = std::min(length, cut->second);
  auto& data = files_[found->second.name].bytes;
  // Grows but never shrinks, so overwriting the middle keeps the tail. A gap is filled with zeros:
  // 3 bytes at offset 10 of a 4-byte file make 13, with 4 to 9 zero.
  data.resize(std::max(data.size(), static_cast<std::size_t>(offset) + length));
  std::copy_n(bytes.begin(), length, data.begin() + offset);
  return static_cast<std::int64_t>(length);
}

int FakeFileSystem::fstat(int handle, FileStatus& status) {
  if (int error = injected(Call::kFstat)) return -error;
  auto found = handles_.find(handle);
  if (found == handles_.end()) return -EBADF;
  auto file = files_.find(found->second.name);
  status.regular = file != files_.end();
  // A handle whose name is no file, such as a directory's, counts as not regular and gets a fixed
  // size.
  status.size = status.regular ? static_cast<std::int64_t>(file->second.bytes.size()) : 4096;
  return 0;
}

int FakeFileSystem::fsync(int handle) {
  if (int error = injected(Call::kFsync)) return -error;
  return handles_.count(handle) != 0 ? 0 : -EBADF;
}

int FakeFileSystem::close(int handle) {
  // The failure is held back until the handle is erased; an unknown handle gives EBADF instead,
  // whatever was planned.
  int error = injected(Call::kClose);
  auto found = handles_.find(handle);
  if (found == handles_.end()) return -EBADF;
  if (found->second.lock) lock_events_.push_back("unlock " + found->second.name);
  handles_.erase(found);
  return -error;  // a failing close still lets go of the handle
}

// Clears any earlier break first, even when the lease is then refused.
int FakeFileSystem::take_lease(int handle) {
  lease_break_ = 0;
  if (int error = injected(Call::kTakeLease)) return -error;
  auto found = handles_.find(handle);
  if (found == handles_.end()) return -EBADF;
  for (const auto& [number, other] : handles_)
    if (number != handle && other.name == found->second.name) return -EAGAIN;  // open elsewhere
  found->second.leased = true;
  return 0;
}

int FakeFileSystem::lock_directory(const std::string& directory) {
  if (int error = injected(Call::kLockDirectory)) return -error;
  std::string key = directory_key(directory);
  if (directories_.count(key) == 0) return files_.count(key) != 0 ? -ENOTDIR : -ENOENT;
  // Compares normalized names, so "d" and "d/" contend for one lock, which lasts until its handle
  // is closed.
  for (const auto& [number, held] : handles_)
    if (held.lock && held.name == key) return -EWOULDBLOCK;
  handles_[next_handle_] = Handle{key, false, false, true};
  lock_events_.push_back("lock " + key);
  return next_handle_++;
}

int FakeFileSystem::list_directory(const std::string& directory, std::vector<std::string>& names) {
  if (int error = injected(Call::kListDirectory)) return -error;
  std::string key = directory_key(directory);
  if (directories_.count(key) == 0) return files_.count(key) != 0 ? -ENOTDIR : -ENOENT;
  names = {".", ".."};
  for (const auto& [name, file] : files_)
    if (parent_of(name) == key) names.push_back(base_of(name));
  // By parent_of the root and the current directory are their own parents, so without the
  // exclusions they would appear in their own listings.
  for (const auto& name : directories_)
    if (name != key && !name.empty() && name != "/" && parent_of(name) == key) names.push_back(base_of(name));
  return 0;
}

}  // namespace codemend::testing
