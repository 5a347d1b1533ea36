// A data file that another program opens, shortens or lengthens while a pass is over it.
#include <gtest/gtest.h>

#include <cerrno>

#include "records/pass.h"
#include "support/errors.h"
#include "support/fake_file_system.h"
#include "support/record_bytes.h"

namespace codemend {
namespace {

using testing::Call;
using testing::error_of;
using testing::FakeFileSystem;

constexpr const char* kName = "DATA/marr2.dat";

// `count` marriage records whose level-4 code is `code`; the other bytes all differ.
std::vector<std::byte> records(int count, int code) {
  auto bytes = testing::patterned(static_cast<std::size_t>(28 * count));
  for (int r = 1; r <= count; ++r) testing::put_code(bytes, testing::file_position(28, r, 17), code);
  return bytes;
}

// `into` with records first..last taken from `from`.
std::vector<std::byte> with_records(std::vector<std::byte> into, const std::vector<std::byte>& from,
                                    int first, int last) {
  for (std::size_t i = static_cast<std::size_t>((first - 1) * 28); i < static_cast<std::size_t>(last * 28);
       ++i)
    into[i] = from[i];
  return into;
}

ReplacementSelection five_to_nine() {
  ReplacementSelection selection{"4", {}};
  selection.pairs.pairs[0] = {5, 9};
  selection.pairs.pair_count = 1;
  return selection;
}

// Runs the marriage pass over `before`, letting `change` act on the file before record `at`.
template <class Change>
std::vector<std::byte> pass_with_change(const std::vector<std::byte>& before, std::int64_t at,
                                        Change change) {
  FakeFileSystem fs;
  fs.add_directory("DATA");
  fs.add_file(kName, before);
  RecordFile file(fs);
  file.open_record_file("DATA\\marr2.dat", kDataFileNumber, 28);
  run_pass(file, kMarriageLayout, five_to_nine(), [&](const RecordCounter& counter) {
    if (counter.value() == at) change(fs);
  });
  file.close_record_file();
  return fs.file(kName)->bytes;
}

TEST(ConcurrentChange, ATruncatedFileIsNotLengthenedAgain) {
  const auto original = records(8, 5);
  const std::size_t cut = 28 * 4 + 10;  // records 1 to 4 stay, and part of record 5
  auto after = pass_with_change(original, 4, [&](FakeFileSystem& fs) {
    auto now = fs.file(kName)->bytes;
    now.resize(cut);
    fs.add_file(kName, now);
  });
  ASSERT_EQ(after.size(), cut);
  auto expected = with_records(original, records(8, 9), 2, 4);
  expected.resize(cut);
  EXPECT_EQ(after, expected);
}

TEST(ConcurrentChange, RecordsAddedDuringThePassAreLeftAsTheyCame) {
  const auto original = records(6, 5);
  const auto added = records(3, 5);
  auto after = pass_with_change(original, 3, [&](FakeFileSystem& fs) {
    auto now = fs.file(kName)->bytes;
    now.insert(now.end(), added.begin(), added.end());
    fs.add_file(kName, now);
  });
  auto expected = with_records(original, records(6, 9), 2, 6);
  expected.insert(expected.end(), added.begin(), added.end());
  EXPECT_EQ(after, expected);
}

// The pass over 8 marriage records with another program asking for the file while record
// `asked_at` is in hand; `lease_refusal`, when not 0, is the errno that refuses the lease.
struct LeasedPass {
  int error;  // the run-time error the pass ends with, 0 for none
  std::vector<std::byte> after;
};
LeasedPass pass_asked_for_at(std::int64_t asked_at, int lease_refusal = 0) {
  FakeFileSystem fs;
  fs.add_directory("DATA");
  fs.add_file(kName, records(8, 5));
  fs.break_lease_at_read(static_cast<int>(asked_at - 1));  // record 2 is the first read
  if (lease_refusal != 0) fs.fail(Call::kTakeLease, 1, lease_refusal);
  RecordFile file(fs);
  file.open_record_file("DATA\\marr2.dat", kDataFileNumber, 28);
  int error = error_of([&] { run_pass(file, kMarriageLayout, five_to_nine(), [](const RecordCounter&) {}); });
  file.close_record_file();
  return {error, fs.file(kName)->bytes};
}

TEST(ConcurrentChange, AnotherProgramAskingForTheLeasedFileStopsThePassAfterTheRecordInHand) {
  for (std::int64_t at : {2, 5, 7}) {
    SCOPED_TRACE(at);
    LeasedPass pass = pass_asked_for_at(at);
    EXPECT_EQ(pass.error, kPermissionDenied);
    EXPECT_EQ(pass.after, with_records(records(8, 5), records(8, 9), 2, static_cast<int>(at)));
  }
  LeasedPass last = pass_asked_for_at(8);  // no record is left to stop before
  EXPECT_EQ(last.error, 0);
  EXPECT_EQ(last.after, with_records(records(8, 5), records(8, 9), 2, 8));
}

TEST(ConcurrentChange, WithoutALeaseThePassGoesOnAsBefore) {
  // Open elsewhere, not the owner, not permitted, no leases on that file system.
  for (int refusal : {EAGAIN, EACCES, EPERM, EINVAL}) {
    SCOPED_TRACE(refusal);
    LeasedPass pass = pass_asked_for_at(4, refusal);
    EXPECT_EQ(pass.error, 0);
    EXPECT_EQ(pass.after, with_records(records(8, 5), records(8, 9), 2, 8));
  }
}

TEST(ConcurrentChange, EachPassTakesItsOwnLease) {
  FakeFileSystem fs;
  fs.add_directory("DATA");
  fs.add_file(kName, records(8, 5));
  fs.break_lease_at_read(3);
  RecordFile file(fs);
  file.open_record_file("DATA\\marr2.dat", kDataFileNumber, 28);
  EXPECT_EQ(error_of([&] { run_pass(file, kMarriageLayout, five_to_nine(), [](const RecordCounter&) {}); }),
            kPermissionDenied);
  file.close_record_file();
  file.open_record_file("DATA\\marr2.dat", kDataFileNumber, 28);  // the break of the last lease is past
  EXPECT_EQ(error_of([&] { run_pass(file, kMarriageLayout, five_to_nine(), [](const RecordCounter&) {}); }),
            0);
  file.close_record_file();
  EXPECT_EQ(fs.count(Call::kTakeLease), 2);
  EXPECT_EQ(fs.file(kName)->bytes, with_records(records(8, 5), records(8, 9), 2, 8));
}

}  // namespace
}  // namespace codemend
