// Data directories and data files out of the ordinary, on the real file system: each run
// ends with its report or does the job, and loses nothing.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "runtime/run_time_error.h"
#include "support/data_set.h"
#include "support/live_program.h"

namespace codemend::testing {
namespace {

using namespace std::chrono_literals;

// Takes the program through the whole rewriting dialogue over unusual directories and files:
// links, pipes, long paths, files that another process touches and a read-only mount. The
// fixture's run() types the script, waits, keeps the output for reports() and returns the exit
// status; state() then inspects the records. The test of interference starts the program itself,
// because it must act while the pass is still going on. The tests that need a write lease or a
// private mount are skipped where the system refuses one.
constexpr int kRecords = 50;
// Tells a failed mount setup in the child from an ending of the program itself, so it must not
// equal a status the program can return in that test.
constexpr int kExitNoMountNamespace = 99;

class OddDirectory : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(dir.file("data")); }
  std::string data(const std::string& name = "") {
    return dir.file("data") + (name.empty() ? "" : "/" + name);
  }
  // Runs the whole dialogue on `path`; the exit status, with the output in `output`.
  int run(const std::string& path, const std::function<void()>& in_child = {}) {
    // The output goes to a file and is read only after the wait, when it is complete. The 20
    // seconds bound the wait for a program that blocks, for instance on opening a pipe.
    LiveProgram program(dir.path(), LiveProgram::Output::kFile, in_child);
    program.type(rewrite_script(path));
    int status = program.wait(20s);
    output = program.output();
    return status;
  }
  // The text must start a line and be followed by the module wording; the address itself is not
  // compared.
  bool reports(const std::string& text) {
    return output.find("\r\n" + text + " in module CODEMEND at address ") != std::string::npos;
  }
  // Fits only data written with kRecords in both files; a test with another count calls
  // inspect_data_set itself.
  DataSetState state(const std::string& directory) { return inspect_data_set(directory, kRecords, kRecords); }
  TempDir dir;
  std::string output;
};

TEST_F(OddDirectory, APathThroughASymbolicLinkWorks) {
  write_data_set(data(), kRecords, kRecords);
  // The link's target is relative, so it is resolved from the directory that holds the link, not
  // from the current directory of the test.
  std::filesystem::create_directory_symlink("data", dir.file("link"));
  EXPECT_EQ(run("link"), 0);
  EXPECT_TRUE(state(data()).complete()) << output;
}

TEST_F(OddDirectory, ADataFileThatHoldsNoRecordsIsRefused) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  // Opening a pipe for reading normally blocks until a writer appears, which is why the check
  // below speaks of a hang. The device is reached through a link, so /dev/null itself is never
  // replaced.
  const Case cases[] = {
      {"a directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
      {"a pipe", [](const std::string& path) { ::mkfifo(path.c_str(), 0644); }},
      {"a device", [](const std::string& path) { std::filesystem::create_symlink("/dev/null", path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* odd : {"indiv2.dat", "marr2.dat"}) {
      SCOPED_TRACE(odd);
      // The round before left a directory, pipe or link under one of the two names. Writing the
      // data set over it could block or end up in /dev/null, so each round starts from nothing.
      std::filesystem::remove_all(data());
      std::filesystem::create_directory(data());
      write_data_set(data(), kRecords, kRecords);
      std::filesystem::remove(data(odd));
      c.make(data(odd));
      EXPECT_EQ(run("data"), kPathFileAccessError) << "no hang, and the error's exit status";
      EXPECT_TRUE(reports("Path/File access error")) << output;
      // symlink_status looks at the entry itself without following it, so this checks that the
      // link, not its target, is still there.
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(data(odd))));
      if (std::string(odd) == "marr2.dat") {  // the individual pass came first, and is done
        // The odd entry may be a directory, hence remove_all. An empty file with a count of 0
        // takes its place so that the individual file can be inspected alone; no original record
        // may remain in it.
        std::filesystem::remove_all(data(odd));
        write_file(data(odd), "");
        EXPECT_EQ(inspect_data_set(data(), kRecords, 0).individual.original, 0);
      }
    }
  }
}

TEST_F(OddDirectory, APathOf255CharactersWorks) {
  // The typed path counts 4 + 4 * 50 + 51 = 255 characters, separators included. It is typed with
  // backslashes, while the directories are made with slashes.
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
  // Offsets count from 0, so record 2 has its first code at 92 + 21 = 113. Only the low byte
  // changes, since 12 and 34 both fit in it.
  for (std::size_t r = 2; r <= last; ++r)
    for (std::size_t offset : {21, 33, 45, 57}) bytes[(r - 1) * 92 + offset] = 34;
  return bytes;
}

// Why this file system gives no write lease to the program here, or "" when it does.
std::string no_lease_here(const std::string& directory) {
  std::string probe = directory + "/lease-probe";
  int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  std::string cause;
  // A failed open and a refused lease both leave their reason in errno, which is read here before
  // close and unlink can change it.
  if (fd < 0 || ::fcntl(fd, F_SETLEASE, F_WRLCK) != 0)
    cause = std::string("no write lease on a file here: ") + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  ::unlink(probe.c_str());
  return cause;
}

// The last record of the run of rewritten records from the second on (1 when there is none).
std::size_t rewritten_prefix(const std::string& after, const std::string& before) {
  // Record last + 1 starts at byte last * 92, and an incomplete record at the end is not looked
  // at. If records 2 and 3 are rewritten and 4 is not, the result is 3. `before` must be at least
  // as long as `after`, or substr can throw.
  std::size_t last = 1;
  while ((last + 1) * 92 <= after.size()) {
    std::string record = before.substr(last * 92, 92);
    for (std::size_t offset : {21, 33, 45, 57}) record[offset] = 34;
    if (after.compare(last * 92, 92, record) != 0) break;
    ++last;
  }
  return last;
}

TEST_F(OddDirectory, AnotherProgramThatOpensOrCutsAFileDuringThePassStopsIt) {
  if (std::string cause = no_lease_here(data()); !cause.empty()) GTEST_SKIP() << cause;
  // Many records make the pass last long enough for the other program to act in the middle of it.
  const int records = sized_for_build(50'000);
  const auto length = static_cast<std::uintmax_t>(92) * records;
  struct Case {
    const char* name;
    std::function<void(const std::string&)> act;  // held by the kernel until the program lets go
    std::uintmax_t new_length;
  };
  auto opening = [](int flags) {
    return [flags](const std::string& path) { ::close(::open(path.c_str(), flags | O_CLOEXEC)); };
  };
  auto resizing = [](std::uintmax_t to) {
    return [to](const std::string& path) { std::filesystem::resize_file(path, to); };
  };
  // With 50,000 records the length is 4,600,000 bytes, and the cut falls at 3,450,010: 37,500
  // whole records and 10 bytes of the next. Even opening for reading conflicts with a write lease.
  const Case cases[] = {
      {"truncated", resizing(length * 3 / 4 + 10), length * 3 / 4 + 10},
      {"extended", resizing(length + 92 * 1000), length + 92 * 1000},
      {"opened for reading", opening(O_RDONLY), length},
      {"opened for writing", opening(O_WRONLY), length},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_data_set(data(), records, kRecords);
    std::string before = read_file(data("indiv2.dat"));
    LiveProgram program(dir.path());
    program.type(rewrite_script("data"));
    while (!individual_pass_begun(data())) std::this_thread::sleep_for(1ms);
    // Acting before the pass has begun would test another case: a file that is already open
    // elsewhere is rewritten without a lease.
    c.act(data("indiv2.dat"));
    ASSERT_EQ(program.wait(), kPermissionDenied);
    output = program.output();
    EXPECT_TRUE(reports("Permission denied")) << output;
    std::string after = read_file(data("indiv2.dat"));
    ASSERT_EQ(after.size(), c.new_length) << "the file keeps the length the other program gave it";
    // Cuts the old contents or pads them with zero bytes, just as resizing the file does, so both
    // strings have the same length for the comparisons below.
    before.resize(c.new_length);
    std::size_t last = rewritten_prefix(after, before);
    EXPECT_GE(last, 2u);
    EXPECT_LT(last, length / 92) << "the pass stopped before its end";
    EXPECT_TRUE(after == with_rewritten_records(before, last)) << "records after " << last << " as they were";
    // The marriage pass comes second, so a stop in the individual pass must leave it unstarted.
    EXPECT_EQ(inspect_data_set(data(), records, kRecords).marriage.rewritten, 0);
  }
}

TEST_F(OddDirectory, AFileOpenElsewhereFromTheStartIsRewrittenWithoutALease) {
  write_data_set(data(), kRecords, kRecords);
  // Held open for the whole run: the kernel grants no write lease while another descriptor has the
  // file open. O_CLOEXEC keeps the program from inheriting this one.
  int held = ::open(data("indiv2.dat").c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(run("data"), 0);
  ::close(held);
  EXPECT_TRUE(state(data()).complete()) << output;
}

// Mounts the data directory again, read-only, in a mount namespace of the child's own. When a
// step fails, the child writes the step and the system's reason to `why` and exits.
void data_read_only(const std::string& data, const std::string& why) {
  // Ends the child at once, so no later step runs after a failure. _exit skips the exit handlers
  // that the child shares with the test process.
  auto failed = [&why](const std::string& step) {
    write_file(why, step + ": " + std::strerror(errno));
    ::_exit(kExitNoMountNamespace);
  };
  if (::unshare(CLONE_NEWNS) != 0) failed("a mount namespace of its own");
  // Without this, a mount made here could spread to the namespace of the test process through
  // shared propagation.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    failed(errno == EINVAL ? "/ is not a mount point" : "making / private");
  // The bind turns the directory into a mount of its own. Making it read-only takes the second
  // call, because the first bind ignores that flag.
  if (::mount(data.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) != 0) failed("a bind mount of the data");
  if (::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
    failed("remounting it read-only");
}

TEST_F(OddDirectory, ADirectoryOnAReadOnlyFileSystemIsPermissionDenied) {
  write_data_set(data(), kRecords, kRecords);
  const std::string why = dir.file("why");
  int status = run("data", [&] { data_read_only(data(), why); });
  // The reason lies beside the data directory, not in it, so the child can write it whatever state
  // the mount is in.
  if (status == kExitNoMountNamespace) GTEST_SKIP() << "no read-only mount here: " << read_file(why);
  EXPECT_EQ(status, kPermissionDenied);
  EXPECT_TRUE(reports("Permission denied")) << output;
  EXPECT_TRUE(state(data()).untouched());
}

}  // namespace
}  // namespace codemend::testing
