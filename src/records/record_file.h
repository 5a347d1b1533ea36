// A data file as fixed-length records numbered from 1, read and written through one buffer.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/file_system.h"
#include "runtime/run_time_error.h"

namespace codemend {

// The one file number the program opens its data files under.
inline constexpr int kDataFileNumber = 1;

// Whether write_code can store the value: rounded halves to even, it lies in -32768..32767.
bool code_fits(float value);

class RecordFile {
 public:
  explicit RecordFile(FileSystem& file_system);
  ~RecordFile();  // closes quietly if still open
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void open_record_file(std::string_view path, int file_number, int record_length,
                        ErrorSite where = ErrorSite::here());
  std::int64_t file_length(ErrorSite where = ErrorSite::here());
  void get_record(std::int64_t n, ErrorSite where = ErrorSite::here());
  void put_record(std::int64_t n, ErrorSite where = ErrorSite::here());
  // Makes what was written durable, then closes; nothing happens when nothing is open.
  void close_record_file(ErrorSite where = ErrorSite::here());
  // Closes without reporting anything: for the ends of the program after a failure.
  void close_quietly() noexcept;

  // Takes a write lease on the open file, so that another program that opens or cuts it waits
  // until the file is closed; gives the flag that such a program raises. Where no lease can be
  // had the flag stays down and the pass goes on unguarded.
  const volatile std::sig_atomic_t& take_lease();

  // The signed 16-bit code whose low byte is at the 1-based position.
  int read_code(int position) const;
  void write_code(int position, float value, ErrorSite where = ErrorSite::here());

  bool is_open() const { return handle_ >= 0; }
  int record_length() const { return record_length_; }
  const std::string& path() const { return path_; }
  const std::vector<std::byte>& buffer() const { return buffer_; }
  // Whether the last get_record found the whole record in the file (not padded with zeros).
  bool record_was_whole() const { return whole_; }

 private:
  // The byte offset of record n of the open file (52 or 63 when there is none).
  std::int64_t offset_of(std::int64_t n, ErrorSite where) const {
    if (!is_open() || n < 1 || n > last_record_number_) [[unlikely]]
      refuse_record_number(where);
    return (n - 1) * record_length_;
  }
  // The one system call of a get, straight or through the seam.
  std::int64_t read_at(std::int64_t offset) {
    return straight_to_the_system_ ? system_pread(handle_, buffer_, offset)
                                   : file_system_.pread(handle_, buffer_, offset);
  }
  // The one system call of a put, straight or through the seam.
  std::int64_t write_at(std::int64_t offset) {
    return straight_to_the_system_ ? system_pwrite(handle_, buffer_, offset)
                                   : file_system_.pwrite(handle_, buffer_, offset);
  }
  [[noreturn]] void refuse_record_number(ErrorSite where) const;
  void short_read(std::int64_t got, ErrorSite where);
  [[noreturn]] void short_write(std::int64_t n, std::int64_t offset, std::int64_t put, ErrorSite where);
  void check_position(int position) const;
  void keep_as_read();
  void forget() noexcept;
  void undo_torn_write(std::int64_t n, std::int64_t offset, std::int64_t put) noexcept;

  FileSystem& file_system_;
  bool straight_to_the_system_;  // the hot calls bypass the seam: it is the machine's own
  int handle_ = -1;
  int file_number_ = 0;
  int record_length_ = 0;
  std::int64_t last_record_number_ = 0;  // the largest whose offset is still a file offset
  bool read_only_file_system_ = false;   // opened for reading only because the file system is
  bool written_ = false;                 // something was put since the open, so close syncs
  std::string path_;
  std::vector<std::byte> buffer_;
  // The last record got, as it was read, so that a record written only in part can be put
  // back as it was: a record is either rewritten whole or left alone. It is copied only before
  // the first change to the buffer; until then the buffer itself is the record as read.
  std::vector<std::byte> as_read_;
  bool as_read_kept_ = false;
  std::int64_t as_read_number_ = 0;
  bool whole_ = false;
};

// Inline, so that a pass's loop holds the whole of a get and a put but their failures.
inline void RecordFile::get_record(std::int64_t n, ErrorSite where) {
  std::int64_t got = read_at(offset_of(n, where));
  whole_ = got == record_length_;
  if (!whole_) [[unlikely]]
    short_read(got, where);
  as_read_kept_ = false;
  as_read_number_ = n;
}

// Likewise inline: one pwrite of the whole buffer, at once in the file system.
inline void RecordFile::put_record(std::int64_t n, ErrorSite where) {
  std::int64_t offset = offset_of(n, where);
  std::int64_t put = write_at(offset);
  if (put != record_length_) [[unlikely]]
    short_write(n, offset, put, where);
  written_ = true;
}

}  // namespace codemend
