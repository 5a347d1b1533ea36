// A second copy of the program on a data directory that a first copy is working on: it ends
// at its data check with "Permission denied", having opened, made and written nothing, and
// the first copy goes on undisturbed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/run_time_error.h"
#include "support/data_set.h"
#include "support/fake_file_system.h"
#include "support/in_memory_run.h"
#include "support/live_program.h"

namespace codemend::testing {
namespace {

using namespace std::chrono_literals;

// Path, level 4, the pair 12 to 34, the closing 0,0 and the confirmation: enough to carry a run
// through both passes when nothing stops it.
const std::string kScript = "DATA\r412,34\r0,0\rC";

// The leading line end makes the report start a row of its own, and the search stops before the
// address, which may differ.
bool reports(const std::string& output, const std::string& text) {
  return output.find("\r\n" + text + " in module CODEMEND at address ") != std::string::npos;
}

TEST(SecondCopy, FindsTheLockHeldAndEndsBeforeTheLevelQuestion) {
  FakeFileSystem fs;
  fs.add_directory("DATA");
  fs.add_file("DATA/indiv2.dat", bytes_of({1, 2, 3}));
  // The lock is held through this handle until the close at the end of the test, which is why one
  // open handle is still counted after the run.
  int first_copy = fs.lock_directory("DATA");
  Outcome run = run_program_over(fs, kScript);
  EXPECT_EQ(run.status, kPermissionDenied);
  EXPECT_TRUE(reports(run.output, "Permission denied")) << run.output;
  EXPECT_EQ(run.output.find("Change Names"), std::string::npos) << run.output;
  EXPECT_EQ(fs.count(Call::kOpen), 0) << "no data file opened, so the first copy's lease holds";
  EXPECT_EQ(fs.file("DATA/marr2.dat"), nullptr);
  EXPECT_EQ(fs.file("DATA/indiv2.dat")->bytes, bytes_of({1, 2, 3}));
  EXPECT_EQ(fs.open_handles(), 1u) << "only the first copy's lock";
  fs.close(first_copy);
}

TEST(SecondCopy, TheLockFollowsThePathAfterReenterAndGoesAtTheEnd) {
  FakeFileSystem fs;
  fs.add_directory("EMPTY");
  fs.add_directory("DATA");
  fs.add_file("DATA/indiv2.dat", std::vector<std::byte>(92 * 3));
  fs.add_file("DATA/marr2.dat", std::vector<std::byte>(28 * 3));
  // EMPTY has no individual file, so the run asks its not-found question, and R leads back to the
  // path prompt for DATA.
  Outcome run = run_program_over(fs, "EMPTY\rR\r" + kScript);
  EXPECT_EQ(run.status, 0);
  // The order matters as well as the content: EMPTY is released before DATA is locked, so a run
  // never holds two directories.
  EXPECT_EQ(fs.lock_events(),
            (std::vector<std::string>{"lock EMPTY", "unlock EMPTY", "lock DATA", "unlock DATA"}));
  EXPECT_EQ(fs.open_handles(), 0u);
}

TEST(SecondCopy, EveryEndLetsTheLockGo) {
  struct End {
    const char* what;
    std::string script;
    std::string directory;
  };
  const End ends[] = {
      {"quit at the not-found question", "EMPTY\rQ\r", "EMPTY"},
      {"quit at the confirmation", "DATA\r4\r0,0\rQ", "DATA"},
      {"a fatal report", "DATA\r4\r40000", "DATA"},  // the input ends in a pair line
      {"the orderly end after both passes", kScript, "DATA"},
  };
  for (const End& end : ends) {
    SCOPED_TRACE(end.what);
    // A new file system for each case starts with no lock events, so the list below belongs to one
    // run alone.
    FakeFileSystem fs;
    fs.add_directory("EMPTY");
    fs.add_directory("DATA");
    fs.add_file("DATA/indiv2.dat", std::vector<std::byte>(92 * 3));
    run_program_over(fs, end.script);
    // Comparing the whole list catches a lock that is never released as well as one taken or
    // released twice.
    EXPECT_EQ(fs.lock_events(),
              (std::vector<std::string>{"lock " + end.directory, "unlock " + end.directory}));
    EXPECT_EQ(fs.open_handles(), 0u);
  }
}

TEST(SecondCopy, TwoLiveCopiesOnOneDirectory) {
  constexpr int kRecords = 100;
  // Declared before the two programs, the directory is destroyed after them, so neither loses its
  // files while it still runs.
  TempDir dir;
  const std::string data = dir.file("data");
  std::filesystem::create_directory(data);
  write_data_set(data, kRecords, kRecords);
  const std::string individual = read_file(data + "/indiv2.dat");

  LiveProgram first(dir.path());
  first.type("data\r");
  // The level question comes after the data check, so seeing it proves that the first copy holds
  // the lock. Without this wait the second copy could get there first.
  ASSERT_TRUE(first.wait_for_output("Change Names in Level <3> or Level <4> ? ")) << first.output();

  LiveProgram second(dir.path());
  // This is a full script, so a second copy that was let in would go on to rewrite the files.
  second.type(rewrite_script("data"));
  EXPECT_EQ(second.wait(20s), kPermissionDenied);
  EXPECT_TRUE(reports(second.output(), "Permission denied")) << second.output();
  EXPECT_EQ(second.output().find("Change Names"), std::string::npos) << "ended at its data check";
  // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
  EXPECT_TRUE(read_file(data + "/indiv2.dat") == individual) << "the second copy wrote nothing";
  // The first copy still holds its lock here, so the count of two also shows that locking puts no
  // extra file beside the data.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data), {}), 2) << "and made nothing";

  // The first copy has been waiting at the level question all along, so the script goes on from
  // there with 4 and needs no path.
  first.type("412,34\r0,0\rC");
  EXPECT_EQ(first.wait(20s), 0);
  EXPECT_EQ(first.output().find(" in module "), std::string::npos) << first.output();
  EXPECT_TRUE(inspect_data_set(data, kRecords, kRecords).complete());
}

}  // namespace
}  // namespace codemend::testing
