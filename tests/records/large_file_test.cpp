// Files past the sizes where counting records in single precision would go wrong.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "records/pass.h"
#include "support/process.h"

namespace codemend {
namespace {

// A file of a given length that holds zeros and keeps nothing: it counts the records put and
// notes the furthest byte written, so that a pass over tens of millions of records costs no disk.
class CountingFileSystem : public FileSystem {
 public:
  explicit CountingFileSystem(std::int64_t size) : size_(size) {}

  int open(const std::string&, int, unsigned) override { return 3; }
  std::int64_t pread(int, std::span<std::byte> bytes, std::int64_t offset) override {
    return std::clamp<std::int64_t>(size_ - offset, 0, static_cast<std::int64_t>(bytes.size()));
  }
  std::int64_t pwrite(int, std::span<const std::byte> bytes, std::int64_t offset) override {
    ++puts;
    furthest_end = std::max(furthest_end, offset + static_cast<std::int64_t>(bytes.size()));
    return static_cast<std::int64_t>(bytes.size());
  }
  int fstat(int, FileStatus& status) override {
    status = {true, size_};
    return 0;
  }
  int fsync(int) override { return 0; }
  int close(int) override { return 0; }
  int list_directory(const std::string&, std::vector<std::string>&) override { return -ENOENT; }

  std::int64_t puts = 0;
  std::int64_t furthest_end = 0;

 private:
  std::int64_t size_;
};

TEST(LargeFile, PassOverMoreThanTwoToTheTwentyFourRecordsEnds) {
  constexpr std::int64_t kWholeRecords = (std::int64_t{1} << 24) + 2;
  CountingFileSystem file_system(kWholeRecords * 28 + 27);
  RecordFile file(file_system);
  file.open_record_file("marr2.dat", 1, 28);
  std::int64_t last_shown = 0;
  run_pass(file, kMarriageLayout, ReplacementSelection{"4", {{{{0, 1}}}, 1}},
           [&](const RecordCounter& counter) { last_shown = counter.value(); });
  EXPECT_EQ(last_shown, kWholeRecords);
  EXPECT_EQ(file_system.puts, kWholeRecords - 1);
  EXPECT_EQ(file_system.furthest_end, kWholeRecords * 28);  // the partial record is left alone
}

// Writes a code, low byte first, at a byte offset of a file.
void put_code(int handle, std::int64_t offset, std::int16_t code) {
  const unsigned char bytes[2] = {static_cast<unsigned char>(code & 0xFF),
                                  static_cast<unsigned char>((code >> 8) & 0xFF)};
  ASSERT_EQ(pwrite(handle, bytes, 2, offset), 2);
}

// The code at a byte offset of a file.
int code_at(int handle, std::int64_t offset) {
  unsigned char bytes[2] = {};
  if (pread(handle, bytes, 2, offset) != 2) return -100000;
  return static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
}

// Past 2^18 records of 92 bytes, a final partial record of 91 bytes would round a single-precision
// record count up to one more record, which would then be written whole and lengthen the file.
TEST(SparseFile, PartialFinalRecordOfALargeFileIsLeftAlone) {
  testing::TempDir dir;
  constexpr std::int64_t kWholeRecords = (std::int64_t{1} << 18) + 1;
  constexpr std::int64_t kSize = kWholeRecords * 92 + 91;
  std::string name = dir.file("indiv2.dat");
  int handle = ::open(name.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(ftruncate(handle, kSize), 0);
  put_code(handle, 92 + 21, 5);                        // record 2, first level-4 code
  put_code(handle, (kWholeRecords - 1) * 92 + 57, 5);  // the last whole record, fourth one

  auto file_system = make_posix_file_system();
  RecordFile file(*file_system);
  file.open_record_file(name, 1, 92);
  std::int64_t last_shown = 0;
  individual_pass(file, ReplacementSelection{"4", {{{{5, 6}}}, 1}},
                  [&](const RecordCounter& counter) { last_shown = counter.value(); });
  file.close_record_file();

  EXPECT_EQ(last_shown, kWholeRecords);
  struct stat info {};
  ASSERT_EQ(fstat(handle, &info), 0);
  EXPECT_EQ(info.st_size, kSize);
  EXPECT_EQ(code_at(handle, 92 + 21), 6);
  EXPECT_EQ(code_at(handle, (kWholeRecords - 1) * 92 + 57), 6);
  ::close(handle);
}

}  // namespace
}  // namespace codemend
