// The lock of a data directory: one copy of the program at a time works on it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "records/directory_lock.h"
#include "support/errors.h"
#include "support/fake_file_system.h"
#include "support/process.h"

namespace codemend {
namespace {

using testing::Call;
using testing::error_of;
using testing::FakeFileSystem;

class DirectoryLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.add_directory("DATA");
    fs.add_directory("OTHER");
  }
  FakeFileSystem fs;
  DirectoryLock first{fs};
  DirectoryLock second{fs};  // another copy of the program on the same machine
};

TEST_F(DirectoryLockTest, ASecondCopyIsRefusedUntilTheFirstLetsGo) {
  first.lock_for("DATA\\indiv2.dat");
  EXPECT_EQ(error_of([&] { second.lock_for("DATA\\indiv2.dat"); }), kPermissionDenied);
  EXPECT_EQ(error_of([&] { second.lock_for("DATA\\marr2.dat"); }), kPermissionDenied);
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(first.held());
  second.lock_for("OTHER\\indiv2.dat");  // another directory is free
  EXPECT_TRUE(second.held());
  first.release();
  second.lock_for("DATA\\indiv2.dat");  // the lock that was held elsewhere follows the path
  EXPECT_EQ(fs.lock_events(), (std::vector<std::string>{"lock DATA", "lock OTHER", "unlock DATA",
                                                        "unlock OTHER", "lock DATA"}));
  EXPECT_EQ(fs.count(Call::kOpen), 0) << "no data file is opened to find the lock";
}

TEST_F(DirectoryLockTest, TheLockIsOnTheDirectoryOfThePath) {
  fs.add_directory("DATA/SUB");
  for (const char* path : {"DATA\\SUB\\indiv2.dat", "DATA/SUB/indiv2.dat", "indiv2.dat", "\\indiv2.dat"}) {
    first.lock_for(path);
    EXPECT_TRUE(first.held()) << path;
  }
  first.release();
  EXPECT_EQ(fs.lock_events(),
            (std::vector<std::string>{"lock DATA/SUB", "unlock DATA/SUB", "lock DATA/SUB", "unlock DATA/SUB",
                                      "lock ", "unlock ", "lock /", "unlock /"}));
}

TEST_F(DirectoryLockTest, WhereNoLockCanBeHadTheRunGoesOnWithout) {
  // No read permission on the directory, a directory that does not exist (the open then says
  // so itself), no locks on that file system.
  for (int error : {EACCES, ENOENT, ENOLCK, EBADF, EINVAL}) {
    FakeFileSystem refusing;
    refusing.add_directory("DATA");
    refusing.fail(Call::kLockDirectory, 1, error);
    DirectoryLock lock(refusing);
    EXPECT_EQ(error_of([&] { lock.lock_for("DATA\\indiv2.dat"); }), 0) << error;
    EXPECT_FALSE(lock.held());
  }
}

TEST_F(DirectoryLockTest, APathTheOpenRefusesTakesNoLock) {
  for (const char* path : {"DA\x01TA\\indiv2.dat", "C:\\PAF\\indiv2.dat", "COM1:indiv2.dat"}) {
    EXPECT_EQ(error_of([&] { first.lock_for(path); }), 0) << path;
    EXPECT_FALSE(first.held());
  }
  EXPECT_EQ(fs.count(Call::kLockDirectory), 0);
}

TEST(DirectoryLockOnDisk, TwoHoldersOfOneDirectoryExcludeEachOtherAndMakeNoFile) {
  testing::TempDir dir;
  auto file_system = make_posix_file_system();
  DirectoryLock first(*file_system), second(*file_system);
  first.lock_for(dir.path() + "\\indiv2.dat");
  ASSERT_TRUE(first.held());
  EXPECT_EQ(error_of([&] { second.lock_for(dir.path() + "\\indiv2.dat"); }), kPermissionDenied);
  first.release();
  second.lock_for(dir.path() + "\\indiv2.dat");
  EXPECT_TRUE(second.held());
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace codemend
