// Data directories and data files out of the ordinary, on the real file system: each run
// ends with its report or does the job, and loses nothing.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "runtime/run_time_error.h"
#include "support/data_set.h"
#include "support/live_program.h"

namespace codemend::testing {
namespace {

using namespace std::chrono_literals;

// Length of both data files unless a test says otherwise, and the count state() tells
// inspect_data_set to expect.
constexpr int kRecords = 50;
// Given by the child when it cannot set up its private mount. It must differ from each status a
// test expects, so that the test can tell a skip from a result.
constexpr int kExitNoMountNamespace = 99;

// Each test starts with an empty "data" directory in a temporary directory of its own. The program
// is given names relative to that directory, while the tests look at the same files through the
// full paths from data().
class OddDirectory : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(dir.file("data")); }
  std::string data(const std::string& name = "") { return dir.file("data") + (name.empty() ? "" : "/" + name); }
  // Runs the whole dialogue on `path`; the exit status, with the output in `output`.
  int run(const std::string& path, const std::function<void()>& in_child = {}) {
    LiveProgram program(dir.path(), LiveProgram::Output::kFile, in_child);
    program.type(rewrite_script(path));
    // The wait has a limit because opening a pipe that has no writer could block for good. The
    // output is fetched only after the wait, when the report has been written.
    int status = program.wait(20s);
    output = program.output();
    return status;
  }
  bool reports(const std::string& text) {
    // The leading line break pins the report to the start of a line, and the search stops before
    // the address, which varies.
    return output.find("\r\n" + text + " in module CODEMEND at address ") != std::string::npos;
  }
  DataSetState state(const std::string& directory) { return inspect_data_set(directory, kRecords, kRecords); }
  TempDir dir;
  std::string output;
};

TEST_F(OddDirectory, APathThroughASymbolicLinkWorks) {
  write_data_set(data(), kRecords, kRecords);
  // The target "data" is relative, so it resolves from the directory that holds the link. Checking
  // data() afterwards shows that the rewriting went through the link to the real files.
  std::filesystem::create_directory_symlink("data", dir.file("link"));
  EXPECT_EQ(run("link"), 0);
  EXPECT_TRUE(state(data()).complete()) << output;
}

TEST_F(OddDirectory, ADataFileThatHoldsNoRecordsIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const Case cases[] = {
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
      {"a pipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0644); }},
      {"a device", [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* odd : {"indiv2.dat", "marr2.dat"}) {
      SCOPED_TRACE(odd);
      // An earlier run may have rewritten the individual file and left an odd entry behind, so
      // each of the six runs gets a fresh directory.
      std::filesystem::remove_all(data());
      std::filesystem::create_directory(data());
      write_data_set(data(), kRecords, kRecords);
      std::filesystem::remove(data(odd));
      c.make(data(odd));
      EXPECT_EQ(run("data"), kPathFileAccessError) << "no hang, and the error's exit status";
      EXPECT_TRUE(reports("Path/File access error")) << output;
      // symlink_status looks at the entry itself, so in the device case it is the link that must
      // survive, not its target.
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(data(odd))));
      if (std::string(odd) == "marr2.dat") {  // the individual pass came first, and is done
        // The odd entry gives way to an empty file before the inspection, since a pipe would block
        // a reader. No individual record may still be in its original state.
        std::filesystem::remove_all(data(odd));
        write_file(data(odd), "");
        EXPECT_EQ(inspect_data_set(data(), kRecords, 0).individual.original, 0);
      }
    }
  }
}

TEST_F(OddDirectory, APathOf255CharactersWorks) {
  // The lengths add up to 4 for "data", 5 separators, 4 * 49 and 50, which is 255. The typed path
  // uses backslashes and the real one slashes, so the program has to translate between them.
  std::string typed = "data", made = data();  // then four directories of 49 characters and one of 50
  for (int level = 0; level < 5; ++level) {
    std::string name(level < 4 ? 49 : 50, static_cast<char>('a' + level));
    typed += "\\" + name;
    made += "/" + name;
    std::filesystem::create_directory(made);
  }
  ASSERT_EQ(typed.size(), 255u);
  write_data_set(made, kRecords, kRecords);
  EXPECT_EQ(run(typed), 0);
  EXPECT_TRUE(state(made).complete()) << output;

  std::string longest_name(255, 'n');  // one directory with the longest name there is
  std::filesystem::create_directory(dir.file(longest_name));
  write_data_set(dir.file(longest_name), kRecords, kRecords);
  EXPECT_EQ(run(longest_name), 0);
  EXPECT_TRUE(state(dir.file(longest_name)).complete()) << output;
}

// Individual-file bytes with the level-4 codes of records 2 to `last` rewritten from 12 to 34.
std::string with_rewritten_records(std::string bytes, std::size_t last) {
  // Record 1 is left out because the passes start at record 2. Offsets count from 0, so the first
  // byte changed is 92 + 21 = 113. Both codes fit in one byte, so the code's other byte stays as
  // it is. `bytes` must hold at least `last` whole records.
  for (std::size_t r = 2; r <= last; ++r)
    for (std::size_t offset : {21, 33, 45, 57}) bytes[(r - 1) * 92 + offset] = 34;
  return bytes;
}

TEST_F(OddDirectory, AFileChangedByAnotherProgramDuringThePassLosesNothing) {
  const int records = sized_for_build(50'000);
  const auto length = static_cast<std::uintmax_t>(92) * records;
  struct Case {
    const char* name;
    std::uintmax_t new_length;  // cut short ahead of the pass, or grown by records it must not touch
  };
  // With 50,000 records the length is 4,600,000 bytes. The cut leaves 3,450,010, which is 37,500
  // whole records and a partial one of 10 bytes; the growth adds 1,000 records of zeros.
  const Case cases[] = {{"truncated", length * 3 / 4 + 10}, {"extended", length + 92 * 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_data_set(data(), records, kRecords);
    std::string before = read_file(data("indiv2.dat"));
    // run() would return only after the end, and this test has to change the file while the
    // program is working.
    LiveProgram program(dir.path());
    program.type(rewrite_script("data"));
    while (!individual_pass_begun(data())) std::this_thread::sleep_for(1ms);
    std::filesystem::resize_file(data("indiv2.dat"), c.new_length);
    ASSERT_EQ(program.wait(), 0);
    std::string after = read_file(data("indiv2.dat"));
    ASSERT_EQ(after.size(), c.new_length) << "the file keeps the length the other program gave it";
    // Cuts the expected bytes or fills them with zeros, just as resize_file did to the file.
    before.resize(c.new_length);
    // The smaller length counts: 37,500 records after the cut, but still 50,000 after the growth,
    // as the added records must stay zero.
    std::size_t last_whole = std::min<std::uintmax_t>(c.new_length, length) / 92;
    EXPECT_TRUE(after == with_rewritten_records(before, last_whole));
    EXPECT_TRUE(state(data()).marriage.original == 0);
  }
}

// Mounts the data directory again, read-only, in a mount namespace of the child's own.
void data_read_only(const std::string& data) {
  // The order matters. The new namespace comes first, and making its mounts private keeps the
  // later ones from spreading back to the parent. The directory is then bound onto itself to
  // become a mount point, because read-only takes effect only on the remount.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(data.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    ::_exit(kExitNoMountNamespace);
}

TEST_F(OddDirectory, ADirectoryOnAReadOnlyFileSystemIsPermissionDenied) {
  write_data_set(data(), kRecords, kRecords);
  // The hook runs in the child, so the test itself still sees the directory as writable.
  int status = run("data", [this] { data_read_only(data()); });
  if (status == kExitNoMountNamespace) GTEST_SKIP() << "no private mount namespace here (needs root)";
  EXPECT_EQ(status, kPermissionDenied);
  EXPECT_TRUE(reports("Permission denied")) << output;
  EXPECT_TRUE(state(data()).untouched());
}

}  // namespace
}  // namespace codemend::testing
