// The record file on this machine's own file system, in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "records/record_file.h"
#include "runtime/run_time_error.h"
#include "support/errors.h"
#include "support/process.h"

namespace codemend {
namespace {

namespace fs = std::filesystem;

using testing::error_of;

// Members are built in declaration order and destroyed in reverse: dir is taken from temp, and
// file works through *file_system. Keep each below what it depends on, so that the record file
// goes before its file system and both go before the directory.
class RecordFileOnDisk : public ::testing::Test {
 protected:
  // The typed form of a path in the temporary directory.
  std::string typed(const std::string& name) const { return dir.string() + "\\" + name; }

  void write_file(const std::string& name, const std::string& bytes) const {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a test opens it.
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string read_file(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  testing::TempDir temp;
  const fs::path dir = temp.path();
  std::unique_ptr<FileSystem> file_system = make_posix_file_system();
  RecordFile file{*file_system};
};

TEST_F(RecordFileOnDisk, MissingDirectoryCreatesNothing) {
  EXPECT_EQ(error_of([&] { file.open_record_file(typed("none\\indiv2.dat"), 1, 92); }), kPathNotFound);
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(RecordFileOnDisk, AbsentFileIsCreatedEmptyAndStays) {
  file.open_record_file(typed("marr2.dat"), 1, 28);
  EXPECT_EQ(file.file_length(), 0);
  file.close_record_file();
  EXPECT_TRUE(fs::is_regular_file(dir / "marr2.dat"));
  EXPECT_EQ(fs::file_size(dir / "marr2.dat"), 0u);
}

TEST_F(RecordFileOnDisk, ReadsZeroFilledPastTheEndAndWritesInPlace) {
  write_file("indiv2.dat", "abcdef");
  file.open_record_file(typed("indiv2.dat"), 1, 4);
  file.get_record(2);
  // The length 4 is passed because the literal holds zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.buffer().data()), 4), std::string("ef\0\0", 4));
  file.get_record(3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.buffer().data()), 4), std::string(4, '\0'));
  file.get_record(1);
  // Position 2 counts from 1 and the low byte goes first, so 41h replaces b and 42h replaces c.
  file.write_code(2, 0x4241);  // "AB"
  file.put_record(1);
  file.close_record_file();
  // Still six bytes: reading records 2 and 3 past the end did not lengthen the file.
  EXPECT_EQ(read_file("indiv2.dat"), "aABdef");
}

TEST_F(RecordFileOnDisk, UpperCaseFileNameIsFound) {
  write_file("INDIV2.DAT", "xyz");
  file.open_record_file(typed("indiv2.dat"), 1, 92);
  EXPECT_EQ(file.file_length(), 3);
  file.close_record_file();
  // The lower-case name must not appear as a second, empty file beside the one found.
  EXPECT_FALSE(fs::exists(dir / "indiv2.dat"));
}

TEST_F(RecordFileOnDisk, AccentedDirectoryIsFoundInAUtf8Locale) {
  // Copied into a string because a later setlocale call may overwrite the text it returned.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no UTF-8 locale here";
  // Made while the UTF-8 locale is set, but used after the old one is back. Under another saved
  // locale the test passes only if the character set is settled when the file system is made.
  auto utf8_file_system = make_posix_file_system();
  std::setlocale(LC_ALL, saved.c_str());
  fs::create_directory(dir / "G\xC3\x89N\xC3\x89");
  RecordFile record_file(*utf8_file_system);
  record_file.open_record_file(typed("G\x90N\x90\\indiv2.dat"), 1, 92);  // typed in code page 437
  record_file.close_record_file();
  EXPECT_TRUE(fs::exists(dir / "G\xC3\x89N\xC3\x89" / "indiv2.dat"));
}

TEST_F(RecordFileOnDisk, OnlyRegularFilesHoldRecords) {
  fs::create_directory(dir / "indiv2.dat");
  // A plain open of a fifo for reading waits for a writer, and there is none here, so a blocking
  // open would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((dir / "marr2.dat").c_str(), 0600), 0);
  EXPECT_EQ(error_of([&] { file.open_record_file(typed("indiv2.dat"), 1, 92); }), kPathFileAccessError);
  EXPECT_EQ(error_of([&] { file.open_record_file(typed("marr2.dat"), 1, 28); }), kPathFileAccessError);
  EXPECT_FALSE(file.is_open());
}

TEST_F(RecordFileOnDisk, OverlongNameIsABadFileName) {
  // Linux file systems commonly limit one name to 255 bytes, and this one has 300.
  EXPECT_EQ(error_of([&] { file.open_record_file(typed(std::string(300, 'n')), 1, 92); }), kBadFileName);
}

// Opens the file as an unprivileged user, reads record 1 and puts it back; the error number.
int put_as_nobody(const std::string& path) {
  // The group goes first: once the user is no longer root, the process may not change its group.
  // The 254 tells a failed switch from the error number expected.
  if (setgid(65534) != 0 || setuid(65534) != 0) return 254;
  auto file_system = make_posix_file_system();
  RecordFile file(*file_system);
  return error_of([&] {
    file.open_record_file(path, 1, 2);
    file.get_record(1);
    file.put_record(1);
  });
}

TEST_F(RecordFileOnDisk, ReadOnlyFileOpensAndRefusesThePut) {
  write_file("indiv2.dat", "abcd");
  fs::permissions(dir / "indiv2.dat", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  if (geteuid() != 0) {  // the file's mode applies as it is
    EXPECT_EQ(error_of([&] {
                file.open_record_file(typed("indiv2.dat"), 1, 2);
                file.get_record(1);
                file.put_record(1);
              }),
              kPathFileAccessError);
  } else {  // root ignores file modes: try as a user who does not
    // The other user must be able to pass through the directory, or the open would fail before the
    // file's own mode mattered.
    fs::permissions(dir, fs::perms::all);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves with _exit so that it runs no destructors or exit handlers, which could
    // remove the temporary directory under the parent. The error number travels back as the exit
    // status, which carries only eight bits.
    if (child == 0) _exit(put_as_nobody(typed("indiv2.dat")));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kPathFileAccessError);
  }
  EXPECT_EQ(read_file("indiv2.dat"), "abcd");
}

}  // namespace
}  // namespace codemend
