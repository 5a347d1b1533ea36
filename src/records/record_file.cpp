#include "records/record_file.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>

#include "records/linux_name.h"
#include "runtime/rounding.h"
#include "runtime/run_time_error.h"

namespace codemend {
namespace {

// What the program was asking of the file system when it refused.
enum Request : unsigned {
  kOpening = 1,   // opening an existing file
  kCreating = 2,  // creating an absent one
  kReading = 4,
  kWriting = 8,  // writing, syncing and closing after writes
  kSizing = 16,
  kAnyRequest = 31,
};

// A refusal is what the file system answers instead of doing a call: a negative errno.
// One row of how refusals read as run-time errors.
struct RefusalError {
  int error;          // errno
  unsigned requests;  // the requests the row holds for
  std::uint8_t number;
};

// How the file system's refusals read as run-time errors; the first row that fits decides.
constexpr std::array kRefusalErrors{
    RefusalError{ENOENT, kAnyRequest, kPathNotFound},
    RefusalError{ENOTDIR, kAnyRequest, kPathNotFound},
    RefusalError{ELOOP, kOpening | kCreating, kPathNotFound},
    RefusalError{ENAMETOOLONG, kAnyRequest, kBadFileName},
    RefusalError{ENOSPC, kCreating, kTooManyFiles},
    RefusalError{EDQUOT, kCreating, kTooManyFiles},
    RefusalError{ENOSPC, kWriting, kDiskFull},
    RefusalError{EDQUOT, kWriting, kDiskFull},
    RefusalError{EFBIG, kWriting, kDiskFull},
    RefusalError{ETXTBSY, kAnyRequest, kPermissionDenied},
    RefusalError{EBUSY, kAnyRequest, kPermissionDenied},
    RefusalError{EAGAIN, kAnyRequest, kPermissionDenied},
    RefusalError{EROFS, kAnyRequest, kPermissionDenied},
    RefusalError{EACCES, kAnyRequest, kPathFileAccessError},
    RefusalError{EPERM, kAnyRequest, kPathFileAccessError},
    RefusalError{EISDIR, kAnyRequest, kPathFileAccessError},
    RefusalError{EMFILE, kAnyRequest, kPathFileAccessError},
    RefusalError{ENFILE, kAnyRequest, kPathFileAccessError},
    RefusalError{EBADF, kAnyRequest, kPathFileAccessError},
    RefusalError{ENOMEDIUM, kAnyRequest, kDiskNotReady},
    RefusalError{EMEDIUMTYPE, kAnyRequest, kDiskMediaError},
    RefusalError{ENXIO, kAnyRequest, kDeviceUnavailable},
    RefusalError{ENODEV, kAnyRequest, kDeviceUnavailable},
    RefusalError{EIO, kWriting, kDeviceFault},
};

// The run-time error for a refusal (a negative errno) of a request; 57 for anything unforeseen.
std::uint8_t error_for(std::int64_t refusal, Request request) {
  auto error = static_cast<int>(-refusal);
  for (const RefusalError& row : kRefusalErrors)
    if (row.error == error && (row.requests & request) != 0) return row.number;
  return kDeviceIoError;
}

// Raises the run-time error for a refusal of a request.
[[noreturn]] void refuse(std::int64_t refusal, Request request, ErrorSite where) {
  raise_error(error_for(refusal, request), where);
}

// Whether an open was refused for want of access, so that a lesser access mode may still do.
bool access_refused(int refusal) {
  return refusal == -EACCES || refusal == -EPERM || refusal == -EROFS || refusal == -ETXTBSY ||
         refusal == -EBUSY;
}

struct Opened {
  int handle;                  // or a negative errno
  bool read_only_file_system;  // reading only was granted because writing is impossible there
};

// Opens an existing file for reading and writing, else writing only, else reading only.
Opened open_in_three_modes(FileSystem& file_system, const std::string& name) {
  bool read_only_file_system = false;
  int handle = -EACCES;
  for (int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
    handle = file_system.open(name, mode, 0);
    if (handle >= 0 || !access_refused(handle)) break;
    read_only_file_system = read_only_file_system || handle == -EROFS;
  }
  return {handle, handle >= 0 && read_only_file_system};
}

// The existing name in the directory that differs from `name` only in case (the first in byte
// order), "" when there is none; data copied from old disks is usually upper case.
std::string case_variant_of(FileSystem& file_system, const std::string& name, ErrorSite where) {
  std::string directory = directory_of(name);
  std::string wanted = name.substr(directory.size());
  std::vector<std::string> names;
  if (int listed = file_system.list_directory(directory, names); listed < 0) {
    if (listed == -ENOENT || listed == -ENOTDIR) refuse(listed, kOpening, where);
    return "";  // a directory that may be entered but not read: create under the given name
  }
  std::string variant;
  for (const std::string& candidate : names)
    if (same_name_but_case(candidate, wanted) && (variant.empty() || candidate < variant))
      variant = candidate;
  return variant.empty() ? "" : directory + variant;
}

// Opens the file of the name, or its case variant, or else creates it empty (the new file stays).
Opened open_or_create(FileSystem& file_system, const std::string& name, ErrorSite where) {
  Opened opened = open_in_three_modes(file_system, name);
  if (opened.handle != -ENOENT) return opened;
  if (std::string variant = case_variant_of(file_system, name, where); !variant.empty())
    return open_in_three_modes(file_system, variant);
  int created = file_system.open(name, O_RDWR | O_CREAT | O_EXCL, 0666);
  if (created == -EEXIST) return open_in_three_modes(file_system, name);  // made meanwhile
  if (created < 0) refuse(created, kCreating, where);
  return {created, false};
}

}  // namespace

RecordFile::RecordFile(FileSystem& file_system)
    : file_system_(file_system), straight_to_the_system_(file_system.reads_and_writes_the_system()) {}

RecordFile::~RecordFile() { close_quietly(); }

void RecordFile::open_record_file(std::string_view path, int file_number, int record_length,
                                  ErrorSite where) {
  DataFileName form = linux_name_of(path, file_system_.utf8_names());
  if (form.error != 0) raise_error(form.error, where);
  if (file_number < 1 || file_number > 255) raise_error(kBadFileNameOrNumber, where);
  if (is_open()) raise_error(kFileAlreadyOpen, where);
  if (names_device(path)) raise_error(kDeviceUnavailable, where);
  if (record_length < 1 || record_length > 32767) raise_error(kIllegalFunctionCall, where);
  Opened opened = open_or_create(file_system_, form.name, where);
  if (opened.handle < 0) refuse(opened.handle, kOpening, where);
  FileStatus status;
  int stated = file_system_.fstat(opened.handle, status);
  if (stated < 0 || !status.regular) {
    file_system_.close(opened.handle);
    if (stated < 0) refuse(stated, kSizing, where);
    raise_error(kPathFileAccessError, where);  // a directory, a device or a pipe holds no records
  }
  handle_ = opened.handle;
  file_number_ = file_number;
  record_length_ = record_length;
  last_record_number_ = (std::numeric_limits<std::int64_t>::max() - record_length) / record_length + 1;
  read_only_file_system_ = opened.read_only_file_system;
  written_ = false;
  path_ = std::string(path);
  buffer_.assign(static_cast<std::size_t>(record_length), std::byte{0});
  as_read_.assign(static_cast<std::size_t>(record_length), std::byte{0});
  as_read_kept_ = false;
}

std::int64_t RecordFile::file_length(ErrorSite where) {
  if (!is_open()) raise_error(kBadFileNameOrNumber, where);
  FileStatus status;
  if (int stated = file_system_.fstat(handle_, status); stated < 0) refuse(stated, kSizing, where);
  return status.size;
}

// 52 when no file is open, else 63 for a number below 1 or an offset no file can reach.
void RecordFile::refuse_record_number(ErrorSite where) const {
  raise_error(is_open() ? kBadRecordNumber : kBadFileNameOrNumber, where);
}

// After a read of fewer bytes than a record: a record that lies partly or wholly past the end
// reads as what exists, then zeros; a refusal raises its error.
void RecordFile::short_read(std::int64_t got, ErrorSite where) {
  if (got < 0) refuse(got, kReading, where);
  std::fill(buffer_.begin() + got, buffer_.end(), std::byte{0});
}

// After a write of fewer bytes than a record: a refusal raises its error; a write of a part
// puts back what it replaced, then raises 61.
void RecordFile::short_write(std::int64_t n, std::int64_t offset, std::int64_t put, ErrorSite where) {
  if (put < 0) {
    // A handle for reading only on a read-only file system is the counterpart of a write-protected disk.
    if (put == -EBADF && read_only_file_system_) raise_error(kPermissionDenied, where);
    refuse(put, kWriting, where);
  }
  written_ = true;
  undo_torn_write(n, offset, put);
  raise_error(kDiskFull, where);
}

// Puts back the bytes of record n that a short write replaced, when they are known.
void RecordFile::undo_torn_write(std::int64_t n, std::int64_t offset, std::int64_t put) noexcept {
  if (n != as_read_number_ || put <= 0) return;
  const std::vector<std::byte>& as_read = as_read_kept_ ? as_read_ : buffer_;
  std::span<const std::byte> original(as_read.data(), static_cast<std::size_t>(put));
  file_system_.pwrite(handle_, original, offset);
}

void RecordFile::close_record_file(ErrorSite where) {
  if (!is_open()) return;
  int synced = written_ ? file_system_.fsync(handle_) : 0;
  int closed = file_system_.close(handle_);
  forget();
  if (synced < 0) refuse(synced, kWriting, where);
  if (closed < 0) refuse(closed, kWriting, where);
}

void RecordFile::close_quietly() noexcept {
  if (!is_open()) return;
  if (written_) file_system_.fsync(handle_);
  file_system_.close(handle_);
  forget();
}

// Drops the handle and the buffer: no file is open any more.
void RecordFile::forget() noexcept {
  handle_ = -1;
  file_number_ = 0;
  record_length_ = 0;
  last_record_number_ = 0;
  read_only_file_system_ = false;
  written_ = false;
  path_.clear();
  buffer_.clear();
  buffer_.shrink_to_fit();
  as_read_.clear();
  as_read_.shrink_to_fit();
  as_read_kept_ = false;
  as_read_number_ = 0;
  whole_ = false;
}

const volatile std::sig_atomic_t& RecordFile::take_lease() {
  if (is_open()) file_system_.take_lease(handle_);
  return file_system_.lease_break();
}

// Checks that a code field at the position lies inside the record.
void RecordFile::check_position(int position) const {
  if (position < 1 || position > record_length_ - 1) raise_error(kIllegalFunctionCall);
}

// Keeps the record as read before the buffer's first change since the get.
void RecordFile::keep_as_read() {
  if (as_read_kept_) return;
  std::copy(buffer_.begin(), buffer_.end(), as_read_.begin());
  as_read_kept_ = true;
}

int RecordFile::read_code(int position) const {
  check_position(position);
  auto low = std::to_integer<unsigned>(buffer_[position - 1]);
  auto high = std::to_integer<unsigned>(buffer_[position]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
}

// Whether a value already rounded to a whole number is a 16-bit code.
static bool in_code_range(double code) { return code >= -32768 && code <= 32767; }

bool code_fits(float value) { return in_code_range(round_half_even(value)); }

void RecordFile::write_code(int position, float value, ErrorSite where) {
  check_position(position);
  double code = round_half_even(value);
  if (!in_code_range(code)) raise_error(kOverflow, where);
  keep_as_read();
  auto bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(code));
  buffer_[position - 1] = static_cast<std::byte>(bits & 0xFF);
  buffer_[position] = static_cast<std::byte>(bits >> 8);
}

}  // namespace codemend
