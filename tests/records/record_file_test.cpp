/*
 * Checks how a typed backslash path becomes a Linux name, then how fixed-length records are
 * opened, read, written and closed over a fake file system. A get fills the record file's buffer,
 * write_code changes only that buffer, and a put stores it under the record number given. The fake
 * holds the files' bytes, counts calls by kind, and can fail the nth call of a kind or cut a write
 * short. Tests therefore compare both the error number raised and what is left in the file, in the
 * buffer and among the open handles.
 */
#include "records/record_file.h"
#include "records/linux_name.h"
#include "support/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "runtime/run_time_error.h"
#include "support/fake_file_system.h"

namespace codemend {
namespace {

using testing::bytes_of;
using testing::Call;
using testing::FakeFileSystem;

using testing::error_of;

TEST(LinuxName, FormOfTypedPaths) {
  struct Case {
    std::string_view path;
    bool utf8;
    std::string name;
    int error;
  };
  // A colon after a single letter makes a drive and is refused, while 1: passes as an ordinary
  // name. With utf8 false the byte 90h stays as typed; with utf8 true it becomes the two bytes C3h
  // 89h. The path with a zero byte gives its length, 6, because the literal alone would end at
  // PAF. Refused paths leave the name empty.
  const Case cases[] = {
      {"PAF\\indiv2.dat", true, "PAF/indiv2.dat", 0},
      {"\\indiv2.dat", true, "/indiv2.dat", 0},  // an empty entry: the root
      {"/home/paf/\\marr2.dat", true, "/home/paf//marr2.dat", 0},
      {"G\x90N\x90\\indiv2.dat", true, "G\xC3\x89N\xC3\x89/indiv2.dat", 0},  // 90h is É
      {"G\x90N\\indiv2.dat", false, "G\x90N/indiv2.dat", 0},
      {"a;b+c[1]\\indiv2.dat", true, "a;b+c[1]/indiv2.dat", 0},  // no old punctuation rules
      {"1:\\indiv2.dat", true, "1:/indiv2.dat", 0},
      {"C:\\PAF\\indiv2.dat", true, "", kDeviceUnavailable},
      {"a:indiv2.dat", true, "", kDeviceUnavailable},
      {"PAF\x1F\\indiv2.dat", true, "", kBadFileName},
      {std::string_view("PAF\0\\x", 6), true, "", kBadFileName},
      {"C:\\P\tAF\\indiv2.dat", true, "", kBadFileName},  // the control character is found first
  };
  for (const Case& c : cases) {
    DataFileName form = linux_name_of(c.path, c.utf8);
    EXPECT_EQ(form.name, c.name) << c.path;
    EXPECT_EQ(form.error, c.error) << c.path;
  }
}

TEST(LinuxName, DeviceNames) {
  // A device name counts in any mix of case, with or without text after its colon.
  for (std::string_view path :
       {"KYBD:\\indiv2.dat", "scrn:", "Cons:x", "COM1:", "com2:", "LPT1:", "lpt2:", "LPT3:", "PIPE:\\"})
    EXPECT_TRUE(names_device(path)) << path;
  // The name must start the path, match in full and be followed at once by the colon. COM3: is not
  // a device here, although LPT3: is.
  for (std::string_view path : {"COM3:", "KYBD\\x", "KYBDX:", "KYB:", "PAF\\KYBD:"})
    EXPECT_FALSE(names_device(path)) << path;
}

class RecordFileOnFake : public ::testing::Test {
 protected:
  RecordFileOnFake() { fs.add_directory("DATA"); }

  // Declared before file, which is built on it and must be destroyed first.
  FakeFileSystem fs;
  RecordFile file{fs};
};

TEST_F(RecordFileOnFake, GetsAndPutsOneRecordPerCall) {
  fs.add_file("DATA/indiv2.dat", bytes_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  file.open_record_file("DATA\\indiv2.dat", 1, 4);
  EXPECT_EQ(file.file_length(), 12);
  // Counted after the open, so that only the calls of the get and the put below are measured.
  int reads = fs.count(Call::kPread), writes = fs.count(Call::kPwrite);
  file.get_record(2);
  EXPECT_EQ(file.buffer(), bytes_of({5, 6, 7, 8}));
  // 4660 is 1234h, stored low byte first as 34h 12h in bytes 2 and 3 of the buffer. The buffer
  // came from record 2 but is put as record 3, so bytes 9 to 12 of the file become 5, 34h, 12h, 8
  // and record 2 keeps its own.
  file.write_code(2, 4660);
  file.put_record(3);
  EXPECT_EQ(fs.count(Call::kPread), reads + 1);
  EXPECT_EQ(fs.count(Call::kPwrite), writes + 1);
  EXPECT_EQ(fs.file("DATA/indiv2.dat")->bytes, bytes_of({1, 2, 3, 4, 5, 6, 7, 8, 5, 0x34, 0x12, 8}));
  file.close_record_file();
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(fs.count(Call::kFsync), 1);
  EXPECT_EQ(fs.open_handles(), 0u);
}

TEST_F(RecordFileOnFake, RecordsPastTheEndReadAsZeros) {
  fs.add_file("DATA/indiv2.dat", bytes_of({1, 2, 3, 4, 5, 6}));
  file.open_record_file("DATA\\indiv2.dat", 1, 4);
  file.get_record(1);
  // Record 1 left 1, 2, 3, 4 in the buffer. Record 2 has only two bytes in the file, so the rest
  // must be cleared, or the old 3 and 4 would show through.
  file.get_record(2);
  EXPECT_EQ(file.buffer(), bytes_of({5, 6, 0, 0}));
  file.get_record(3);
  EXPECT_EQ(file.buffer(), bytes_of({0, 0, 0, 0}));
  // Reading past the end leaves the length as it was.
  EXPECT_EQ(file.file_length(), 6);
}

TEST_F(RecordFileOnFake, AbsentFileIsCreatedEmptyAndStays) {
  file.open_record_file("DATA\\marr2.dat", 1, 28);
  EXPECT_EQ(file.file_length(), 0);
  file.close_record_file();
  ASSERT_NE(fs.file("DATA/marr2.dat"), nullptr);
  EXPECT_TRUE(fs.file("DATA/marr2.dat")->bytes.empty());
}

TEST_F(RecordFileOnFake, MissingDirectoryCreatesNothing) {
  EXPECT_EQ(error_of([&] { file.open_record_file("NONE\\indiv2.dat", 1, 92); }), kPathNotFound);
  EXPECT_EQ(fs.file("NONE/indiv2.dat"), nullptr);
  // An ordinary file in the directory's place gives the same error as no directory at all.
  fs.add_file("PLAIN", {});
  EXPECT_EQ(error_of([&] { file.open_record_file("PLAIN\\indiv2.dat", 1, 92); }), kPathNotFound);
  EXPECT_FALSE(file.is_open());
}

TEST_F(RecordFileOnFake, FileNameMatchesWithoutRegardToCase) {
  fs.add_file("DATA/Indiv2.dat", bytes_of({2}));
  // Added second but expected first: N (4Eh) sorts before n (6Eh), so the order of adding does not
  // decide.
  fs.add_file("DATA/INDIV2.DAT", bytes_of({1}));
  file.open_record_file("DATA\\indiv2.dat", 1, 1);
  file.get_record(1);
  EXPECT_EQ(file.buffer(), bytes_of({1}));  // the first variant in byte order
  // Finding a variant must not also create the name as typed.
  EXPECT_EQ(fs.file("DATA/indiv2.dat"), nullptr);
  file.close_record_file();

  fs.add_file("DATA/indiv2.dat", bytes_of({3}));  // the exact name comes first
  file.open_record_file("DATA\\indiv2.dat", 1, 1);
  file.get_record(1);
  EXPECT_EQ(file.buffer(), bytes_of({3}));
}

TEST_F(RecordFileOnFake, SecondOpenRefusedBeforeAskingTheFileSystem) {
  fs.add_file("DATA/indiv2.dat", bytes_of({1, 2}));
  file.open_record_file("DATA\\indiv2.dat", 1, 2);
  // The refusals below must leave this count alone. They also show the order of the checks: a
  // drive letter or control character is reported even while a file is open, but a device name
  // only gives kFileAlreadyOpen.
  int calls = fs.total_calls();
  EXPECT_EQ(error_of([&] { file.open_record_file("DATA\\indiv2.dat", 1, 2); }), kFileAlreadyOpen);
  EXPECT_EQ(error_of([&] { file.open_record_file("KYBD:\\x", 1, 2); }), kFileAlreadyOpen);
  EXPECT_EQ(error_of([&] { file.open_record_file("C:\\x", 1, 2); }), kDeviceUnavailable);
  EXPECT_EQ(error_of([&] { file.open_record_file("\x01", 1, 2); }), kBadFileName);
  EXPECT_EQ(fs.total_calls(), calls);
  // The refused opens left the first file open and readable.
  file.get_record(1);
  EXPECT_EQ(file.buffer(), bytes_of({1, 2}));
}

TEST_F(RecordFileOnFake, DeviceNamesAreRefused) {
  EXPECT_EQ(error_of([&] { file.open_record_file("com1:\\indiv2.dat", 1, 92); }), kDeviceUnavailable);
  // The directory added by the fixture is not counted as a call, so zero means that the open asked
  // nothing.
  EXPECT_EQ(fs.total_calls(), 0);
}

TEST_F(RecordFileOnFake, NothingOpenOrBadRecordNumber) {
  EXPECT_EQ(error_of([&] { file.file_length(); }), kBadFileNameOrNumber);
  EXPECT_EQ(error_of([&] { file.get_record(2); }), kBadFileNameOrNumber);
  EXPECT_EQ(error_of([&] { file.put_record(2); }), kBadFileNameOrNumber);
  // Closing with nothing open does nothing and raises nothing, unlike the other three calls.
  EXPECT_NO_THROW(file.close_record_file());

  file.open_record_file("DATA\\indiv2.dat", 1, 92);
  // Record n starts at byte (n - 1) * 92. INT64_MAX / 92 + 2 is the smallest n whose start no
  // longer fits in 64 bits, so the range must be checked before multiplying.
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, INT64_MAX, INT64_MAX / 92 + 2}) {
    EXPECT_EQ(error_of([&] { file.get_record(n); }), kBadRecordNumber) << n;
    EXPECT_EQ(error_of([&] { file.put_record(n); }), kBadRecordNumber) << n;
  }
  EXPECT_EQ(fs.count(Call::kPread) + fs.count(Call::kPwrite), 0);
}

TEST_F(RecordFileOnFake, ReadOnlyFileOpensAndRefusesThePut) {
  fs.add_file("DATA/indiv2.dat", bytes_of({1, 2, 3, 4}), /*read_only=*/true);
  file.open_record_file("DATA\\indiv2.dat", 1, 2);
  file.get_record(2);
  EXPECT_EQ(file.buffer(), bytes_of({3, 4}));
  // Changes the buffer only, which is allowed on a read-only file. Without a change, a put that
  // slipped through would write the same 3 and 4 and go unnoticed.
  file.write_code(1, 0);
  EXPECT_EQ(error_of([&] { file.put_record(2); }), kPathFileAccessError);
  EXPECT_EQ(fs.file("DATA/indiv2.dat")->bytes, bytes_of({1, 2, 3, 4}));
}

TEST_F(RecordFileOnFake, ReadOnlyFileSystemRefusesThePutAsWriteProtected) {
  fs.add_file("DATA/indiv2.dat", bytes_of({1, 2, 3, 4}));
  fs.read_only_file_system = true;
  file.open_record_file("DATA\\indiv2.dat", 1, 2);
  file.get_record(2);
  // A whole file system that is read-only gives kPermissionDenied, where a single read-only file
  // gives kPathFileAccessError.
  EXPECT_EQ(error_of([&] { file.put_record(2); }), kPermissionDenied);
  EXPECT_EQ(fs.file("DATA/indiv2.dat")->bytes, bytes_of({1, 2, 3, 4}));
  // An absent file cannot be made there.
  file.close_record_file();
  EXPECT_EQ(error_of([&] { file.open_record_file("DATA\\marr2.dat", 1, 28); }), kPermissionDenied);
}

TEST_F(RecordFileOnFake, DirectoryIsNoDataFile) {
  fs.add_directory("DATA/indiv2.dat");
  EXPECT_EQ(error_of([&] { file.open_record_file("DATA\\indiv2.dat", 1, 92); }), kPathFileAccessError);
  EXPECT_FALSE(file.is_open());
  // A refused open must give back any handle it took on the way.
  EXPECT_EQ(fs.open_handles(), 0u);
}

// An errno injected into the fake and the error number the record file must raise for it.
struct Failure {
  int error;
  int number;
};

// Every open attempt of an existing file fails with the errno.
TEST_F(RecordFileOnFake, RefusalsOfTheOpen) {
  const Failure failures[] = {
      {EACCES, kPathFileAccessError}, {EPERM, kPathFileAccessError},  {EMFILE, kPathFileAccessError},
      {ENFILE, kPathFileAccessError}, {EISDIR, kPathFileAccessError}, {ETXTBSY, kPermissionDenied},
      {EBUSY, kPermissionDenied},     {EROFS, kPermissionDenied},     {ENOTDIR, kPathNotFound},
      {ENOMEDIUM, kDiskNotReady},     {EMEDIUMTYPE, kDiskMediaError}, {ENXIO, kDeviceUnavailable},
      {ENODEV, kDeviceUnavailable},   {ENAMETOOLONG, kBadFileName},   {EIO, kDeviceIoError},
      {EXDEV, kDeviceIoError},
  };
  for (const Failure& f : failures) {
    FakeFileSystem failing;
    failing.add_directory("DATA");
    failing.add_file("DATA/indiv2.dat", {});
    // A refused open may be tried again in a lesser mode, so failing just the first attempt could
    // let a later one succeed and hide the error.
    for (int nth = 1; nth <= 3; ++nth) failing.fail(Call::kOpen, nth, f.error);
    RecordFile record_file(failing);
    EXPECT_EQ(error_of([&] { record_file.open_record_file("DATA\\indiv2.dat", 1, 92); }), f.number)
        << "errno " << f.error;
    EXPECT_EQ(failing.open_handles(), 0u);
  }
}

TEST_F(RecordFileOnFake, AccessRefusalFallsBackToLesserModes) {
  fs.add_file("DATA/indiv2.dat", bytes_of({1, 2}));
  // The later attempts are not failed, so the open as a whole succeeds, with a handle that can
  // write but not read.
  fs.fail(Call::kOpen, 1, EACCES);  // read and write refused, writing only granted
  file.open_record_file("DATA\\indiv2.dat", 1, 2);
  EXPECT_EQ(error_of([&] { file.get_record(1); }), kPathFileAccessError);
  file.put_record(1);
  // The failed get left zeros in the buffer, and the put wrote them over 1 and 2.
  EXPECT_EQ(fs.file("DATA/indiv2.dat")->bytes, bytes_of({0, 0}));
}

TEST_F(RecordFileOnFake, RefusalsOfTheCreate) {
  // Lack of space while creating a file is kTooManyFiles; the same errno from a write is kDiskFull
  // in the table further down.
  const Failure failures[] = {
      {ENOSPC, kTooManyFiles},        {EDQUOT, kTooManyFiles}, {EROFS, kPermissionDenied},
      {EACCES, kPathFileAccessError}, {ENOENT, kPathNotFound}, {EIO, kDeviceIoError},
  };
  for (const Failure& f : failures) {
    FakeFileSystem failing;
    failing.add_directory("DATA");
    failing.fail(Call::kOpen, 2, f.error);  // the first looks for the file, the second creates it
    RecordFile record_file(failing);
    EXPECT_EQ(error_of([&] { record_file.open_record_file("DATA\\marr2.dat", 1, 28); }), f.number)
        << "errno " << f.error;
  }
}

// Which call fails, with which errno, and what the record file then raises.
struct StepFailure {
  Call call;
  int error;
  int number;
};

TEST_F(RecordFileOnFake, RefusalsOfReadsWritesAndTheClose) {
  // The same errno can give different numbers by step: EIO is kDeviceIoError from a read or fstat,
  // but kDeviceFault from a write, sync or close.
  const StepFailure failures[] = {
      {Call::kPread, EIO, kDeviceIoError},
      {Call::kPread, EACCES, kPathFileAccessError},
      {Call::kPread, EAGAIN, kPermissionDenied},
      {Call::kPread, ENOMEDIUM, kDiskNotReady},
      {Call::kPwrite, EIO, kDeviceFault},
      {Call::kPwrite, ENOSPC, kDiskFull},
      {Call::kPwrite, EDQUOT, kDiskFull},
      {Call::kPwrite, EFBIG, kDiskFull},
      {Call::kPwrite, EROFS, kPermissionDenied},
      {Call::kPwrite, EBUSY, kPermissionDenied},
      {Call::kPwrite, EPERM, kPathFileAccessError},
      {Call::kPwrite, EMEDIUMTYPE, kDiskMediaError},
      {Call::kFsync, EIO, kDeviceFault},
      {Call::kFsync, ENOSPC, kDiskFull},
      {Call::kClose, EIO, kDeviceFault},
      {Call::kFstat, EIO, kDeviceIoError},
  };
  for (const StepFailure& f : failures) {
    FakeFileSystem failing;
    failing.add_directory("DATA");
    failing.add_file("DATA/indiv2.dat", bytes_of({1, 2, 3, 4}));
    RecordFile record_file(failing);
    record_file.open_record_file("DATA\\indiv2.dat", 1, 2);
    // The open may already have made calls of this kind, so the failure is set for the next one
    // after those counted.
    failing.fail(f.call, failing.count(f.call) + 1, f.error);
    // The steps run until one raises, and error_of gives that number. Whichever step makes the
    // failing call, the sequence reaches it, with the earlier steps succeeding.
    int number = error_of([&] {
      record_file.file_length();
      record_file.get_record(2);
      record_file.put_record(2);
      record_file.close_record_file();
    });
    EXPECT_EQ(number, f.number) << "call " << static_cast<int>(f.call) << " errno " << f.error;
  }
}

TEST_F(RecordFileOnFake, ShortWriteIsDiskFull) {
  fs.add_file("DATA/indiv2.dat", bytes_of({1, 2, 3, 4}));
  file.open_record_file("DATA\\indiv2.dat", 1, 2);
  // The first write stops after one of the record's two bytes, without an errno. The record file
  // has to notice the short count itself.
  fs.short_write(1, 1);
  file.get_record(1);
  EXPECT_EQ(error_of([&] { file.put_record(3); }), kDiskFull);
}

// A write that reaches the file only in part is undone: the record is left as it was read,
// whether the buffer was changed or not, and after an earlier record was changed and put.
TEST_F(RecordFileOnFake, ShortWriteLeavesTheRecordAsRead) {
  struct Case {
    bool change_record_2;  // a code of record 2 is changed and record 2 put whole first
    bool change_record_3;  // a code of the torn record 3 is changed before its put
  };
  for (Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << c.change_record_2 << c.change_record_3);
    // The fake is shared by all four cases, so the file is set back to its first bytes each time.
    fs.add_file("DATA/indiv2.dat", bytes_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    file.open_record_file("DATA\\indiv2.dat", 1, 4);
    auto expected = bytes_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    if (c.change_record_2) {
      file.get_record(2);
      file.write_code(2, 0x2020);
      file.put_record(2);
      // Record 2 starts at index 4, so its code at position 2 lies at indexes 5 and 6. This
      // complete put must survive the undoing of the later one.
      expected[5] = expected[6] = std::byte{0x20};
    }
    file.get_record(3);
    // Never added to expected: if the undoing failed, 30h would remain at indexes 8 and 9.
    if (c.change_record_3) file.write_code(1, 0x3030);
    // Set for the next write, not the first: the put of record 2 and the earlier cases have
    // already been counted.
    fs.short_write(fs.count(Call::kPwrite) + 1, 3);
    EXPECT_EQ(error_of([&] { file.put_record(3); }), kDiskFull);
    EXPECT_EQ(fs.file("DATA/indiv2.dat")->bytes, expected);
    // Needed before the next case, whose open would otherwise be refused with kFileAlreadyOpen.
    file.close_record_file();
  }
}

TEST_F(RecordFileOnFake, FailedSyncStillClosesTheFile) {
  fs.add_file("DATA/indiv2.dat", bytes_of({1, 2}));
  file.open_record_file("DATA\\indiv2.dat", 1, 2);
  file.get_record(1);
  file.put_record(1);
  // Sync number 1 is still to come after the put, so it is the close that syncs.
  fs.fail(Call::kFsync, 1, EIO);
  EXPECT_EQ(error_of([&] { file.close_record_file(); }), kDeviceFault);
  // The error is raised, yet the handle is released all the same and the record file no longer
  // counts as open.
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(fs.open_handles(), 0u);
}

TEST_F(RecordFileOnFake, CodesReadAndWritten) {
  struct Bytes {
    int low, high, code;
  };
  // Codes are signed 16-bit numbers with the low byte first: FEh FFh is FFFEh, which is -2.
  const Bytes reads[] = {{0x00, 0x80, -32768}, {0xFF, 0x7F, 32767}, {0xFE, 0xFF, -2},
                         {0x34, 0x12, 4660},   {0xFF, 0xFF, -1},    {0x00, 0x00, 0}};
  std::vector<std::byte> records = bytes_of({0xAA, 0xAA, 0xAA, 0xAA});  // record 1: for the writes
  for (const Bytes& r : reads) {
    // The AAh on either side shows whether a read strays from bytes 2 and 3.
    auto record = bytes_of({0xAA, r.low, r.high, 0xAA});
    records.insert(records.end(), record.begin(), record.end());
  }
  fs.add_file("DATA/indiv2.dat", records);
  file.open_record_file("DATA\\indiv2.dat", 1, 4);
  for (std::size_t i = 0; i < std::size(reads); ++i) {
    // Records count from 1 and the first is kept for the writes, so reads[0] is in record 2.
    file.get_record(static_cast<std::int64_t>(i) + 2);
    EXPECT_EQ(file.read_code(2), reads[i].code);
  }

  struct Write {
    float value;
    int low, high;  // -1: 6 "Overflow", the buffer unchanged
  };
  // Values round to the nearest whole number, and halves go to the even one: 2.5 gives 2, 3.5
  // gives 4. The range is checked after rounding, so -32768.5 becomes -32768 and fits, while
  // 32767.5 becomes 32768 and overflows.
  const Write writes[] = {{32767.4f, 0xFF, 0x7F}, {32767.5f, -1, -1},  {-32768.5f, 0x00, 0x80},
                          {-32769.0f, -1, -1},    {-0.4f, 0x00, 0x00}, {2.5f, 0x02, 0x00},
                          {3.5f, 0x04, 0x00},     {-2.5f, 0xFE, 0xFF}, {7.4f, 0x07, 0x00},
                          {40000.0f, -1, -1}};
  for (const Write& w : writes) {
    // Reading record 1 again restores the four AAh bytes, since nothing is ever put back to the
    // file.
    file.get_record(1);
    int number = error_of([&] { file.write_code(2, w.value); });
    if (w.low < 0) {
      EXPECT_EQ(number, kOverflow) << w.value;
      EXPECT_EQ(file.buffer(), bytes_of({0xAA, 0xAA, 0xAA, 0xAA})) << w.value;
    } else {
      EXPECT_EQ(number, 0) << w.value;
      EXPECT_EQ(file.buffer(), bytes_of({0xAA, w.low, w.high, 0xAA})) << w.value;
    }
  }
}

}  // namespace
}  // namespace codemend
