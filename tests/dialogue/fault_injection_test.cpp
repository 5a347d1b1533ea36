// Every refusal the file system can give, at every place where the program reaches the data
// files: the whole program is run over an in-memory file system, and each fault must end in
// the report line, with every record before the failing one rewritten, that one and all after
// it as they were, no file left open and the error's number as the exit status.

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <string>
#include <vector>

#include "runtime/run_time_error.h"
#include "support/fake_file_system.h"
#include "support/in_memory_run.h"
#include "support/record_bytes.h"

namespace codemend::testing {
namespace {

constexpr int kRecords = 6;  // record 1 is the header; the passes handle 2 (first) to 6 (last)
constexpr int kMiddle = 4;
const std::string kIndividual = "DATA/indiv2.dat";
const std::string kMarriage = "DATA/marr2.dat";
// The data path, level 4, the pair 12 -> 34, and the confirmation.
const std::string kScript = "DATA\r412,34\r0,0\rC";

// A file of `kRecords` records of `length` bytes whose level-4 codes (at `positions`) are all 12,
// or, rewritten, 34 from record 2 on; every other byte differs from its neighbours.
std::vector<std::byte> data_file(int length, const std::vector<int>& positions, int rewritten_before) {
  auto bytes = patterned(static_cast<std::size_t>(length * kRecords));
  for (int r = 1; r <= kRecords; ++r)
    for (int position : positions)
      put_code(bytes, file_position(length, r, position), r >= 2 && r < rewritten_before ? 34 : 12);
  return bytes;
}

std::vector<std::byte> individual(int rewritten_before) {
  return data_file(92, kIndividualLevel4, rewritten_before);
}
std::vector<std::byte> marriage(int rewritten_before) {
  return data_file(28, kMarriageLevel4, rewritten_before);
}

constexpr int kNone = 0;            // no record rewritten
constexpr int kAll = kRecords + 1;  // every record from 2 on rewritten

enum class Stage { kOpen, kRead, kWrite, kShortWrite, kSync };
enum class File { kIndividual, kMarriage };

struct Fault {
  File file;
  Stage stage;
  int record;  // the record whose read or write fails
  int error;   // errno
  std::string text;
};

// The nth call of its kind that the fault hits. Each file is opened at the first try, has its
// records 2..kRecords read and written in turn, and is synced once when it is closed.
int nth_call(const Fault& fault) {
  int file_index = fault.file == File::kIndividual ? 0 : 1;
  switch (fault.stage) {
    case Stage::kOpen:
    case Stage::kSync: return file_index + 1;
    default: return file_index * (kRecords - 1) + fault.record - 1;
  }
}

// Whether a refusal of the open is one that the open answers by trying the lesser modes.
bool refuses_access(int error) { return error == EACCES || error == EROFS || error == ETXTBSY; }

void inject(FakeFileSystem& fs, const Fault& fault) {
  int nth = nth_call(fault);
  switch (fault.stage) {
    case Stage::kOpen:
      // A refusal of access holds for reading and writing, writing only and reading only alike.
      for (int mode = 0; mode < (refuses_access(fault.error) ? 3 : 1); ++mode)
        fs.fail(Call::kOpen, nth + mode, fault.error);
      break;
    case Stage::kRead: fs.fail(Call::kPread, nth, fault.error); break;
    case Stage::kWrite: fs.fail(Call::kPwrite, nth, fault.error); break;
    case Stage::kShortWrite: fs.short_write(nth, fault.file == File::kIndividual ? 40 : 20); break;
    case Stage::kSync: fs.fail(Call::kFsync, nth, fault.error); break;
  }
}

// Which records of each file the fault leaves rewritten: those before it.
std::pair<int, int> rewritten_before(const Fault& fault) {
  bool in_individual = fault.file == File::kIndividual;
  int at_fault = fault.stage == Stage::kOpen ? kNone : fault.stage == Stage::kSync ? kAll : fault.record;
  return in_individual ? std::pair{at_fault, kNone} : std::pair{kAll, at_fault};
}

// The faults: every refusal at every place it can come from.
std::vector<Fault> all_faults() {
  struct Refusal {
    int error;
    const char* text;
  };
  const std::vector<Refusal> open_refusals = {
      {EROFS, "Permission denied"},       {ETXTBSY, "Permission denied"}, {EACCES, "Path/File access error"},
      {EMFILE, "Path/File access error"}, {ENOMEDIUM, "Disk not ready"},  {EIO, "Device I/O error"},
  };
  const std::vector<Refusal> read_refusals = {{EIO, "Device I/O error"}, {ENOMEDIUM, "Disk not ready"}};
  const std::vector<Refusal> write_refusals = {
      {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},
      {EFBIG, "Disk full"},
      {EIO, "Device fault"},
      {EROFS, "Permission denied"},
      {ETXTBSY, "Permission denied"},
      {EACCES, "Path/File access error"},
      {EMFILE, "Path/File access error"},
      {ENOMEDIUM, "Disk not ready"},
  };
  const std::vector<Refusal> sync_refusals = {
      {EIO, "Device fault"}, {ENOSPC, "Disk full"}, {EDQUOT, "Disk full"}};
  std::vector<Fault> faults;
  for (File file : {File::kIndividual, File::kMarriage}) {
    for (const auto& r : open_refusals) faults.push_back({file, Stage::kOpen, 0, r.error, r.text});
    for (int record : {2, kMiddle, kRecords}) {
      for (const auto& r : read_refusals) faults.push_back({file, Stage::kRead, record, r.error, r.text});
      for (const auto& r : write_refusals) faults.push_back({file, Stage::kWrite, record, r.error, r.text});
      faults.push_back({file, Stage::kShortWrite, record, 0, "Disk full"});
    }
    for (const auto& r : sync_refusals) faults.push_back({file, Stage::kSync, 0, r.error, r.text});
  }
  return faults;
}

std::string describe(const Fault& fault) {
  const char* stages[] = {"open", "read", "write", "short write", "sync"};
  return std::string(fault.file == File::kIndividual ? "indiv2.dat" : "marr2.dat") + " " +
         stages[static_cast<int>(fault.stage)] + " of record " + std::to_string(fault.record) + " errno " +
         std::to_string(fault.error);
}

// The catalogue number of an error's text.
int number_of(const std::string& text) {
  for (int number = 1; number <= 255; ++number)
    if (error_text(static_cast<std::uint8_t>(number)) == text) return number;
  return 0;
}

TEST(FaultInjection, EveryRefusalEndsInItsReportAndLosesNoRecord) {
  for (const Fault& fault : all_faults()) {
    SCOPED_TRACE(describe(fault));
    FakeFileSystem fs;
    fs.add_directory("DATA");
    fs.add_file(kIndividual, individual(kNone));
    fs.add_file(kMarriage, marriage(kNone));
    inject(fs, fault);

    Outcome run = run_program_over(fs, kScript);

    EXPECT_EQ(run.status, number_of(fault.text));
    std::regex report("[\\s\\S]*\r\n" + fault.text +
                      " in module CODEMEND at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
    EXPECT_TRUE(std::regex_match(run.output, report)) << run.output;
    auto [individual_done, marriage_done] = rewritten_before(fault);
    EXPECT_EQ(fs.file(kIndividual)->bytes, individual(individual_done));
    EXPECT_EQ(fs.file(kMarriage)->bytes, marriage(marriage_done));
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

TEST(FaultInjection, WithoutAFaultTheSameRunRewritesBothFiles) {
  FakeFileSystem fs;
  fs.add_directory("DATA");
  fs.add_file(kIndividual, individual(kNone));
  fs.add_file(kMarriage, marriage(kNone));
  Outcome run = run_program_over(fs, kScript);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fs.file(kIndividual)->bytes, individual(kAll));
  EXPECT_EQ(fs.file(kMarriage)->bytes, marriage(kAll));
  EXPECT_EQ(run.output.find(" in module "), std::string::npos) << run.output;
  EXPECT_EQ(fs.open_handles(), 0u);
  EXPECT_EQ(fs.count(Call::kOpen), 2);  // the call counts the fault table relies on
  EXPECT_EQ(fs.count(Call::kPwrite), 2 * (kRecords - 1));
  EXPECT_EQ(fs.count(Call::kFsync), 2);
}

TEST(FaultInjection, CreatingAnAbsentMarriageFileInAFullDirectoryIsTooManyFiles) {
  for (int error : {ENOSPC, EDQUOT}) {
    FakeFileSystem fs;
    fs.add_directory("DATA");
    fs.add_file(kIndividual, individual(kNone));
    fs.fail(Call::kOpen, 3, error);  // after the refused open of the absent file: the create
    Outcome run = run_program_over(fs, kScript);
    EXPECT_EQ(run.status, kTooManyFiles);
    EXPECT_NE(run.output.find("\r\nToo many files in module CODEMEND"), std::string::npos) << run.output;
    EXPECT_EQ(fs.file(kIndividual)->bytes, individual(kAll));
    EXPECT_EQ(fs.file(kMarriage), nullptr);
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

TEST(FaultInjection, AnotherProgramAskingForADataFileDuringAPassEndsInPermissionDenied) {
  for (File file : {File::kIndividual, File::kMarriage}) {
    bool in_individual = file == File::kIndividual;
    SCOPED_TRACE(in_individual ? "indiv2.dat" : "marr2.dat");
    FakeFileSystem fs;
    fs.add_directory("DATA");
    fs.add_file(kIndividual, individual(kNone));
    fs.add_file(kMarriage, marriage(kNone));
    fs.break_lease_at_read(nth_call({file, Stage::kRead, kMiddle, 0, ""}));
    Outcome run = run_program_over(fs, kScript);
    EXPECT_EQ(run.status, kPermissionDenied);
    EXPECT_NE(run.output.find("\r\nPermission denied in module CODEMEND at address "), std::string::npos)
        << run.output;
    // The record in hand is finished; the pass stops before the next one.
    EXPECT_EQ(fs.file(kIndividual)->bytes, individual(in_individual ? kMiddle + 1 : kAll));
    EXPECT_EQ(fs.file(kMarriage)->bytes, marriage(in_individual ? kNone : kMiddle + 1));
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

}  // namespace
}  // namespace codemend::testing
