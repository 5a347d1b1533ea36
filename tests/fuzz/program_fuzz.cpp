// The whole program on redirected standard input fed from the fuzz data, over an in-memory
// data directory "paf" holding small indiv2.dat and marr2.dat. The run must end (the input
// is finite, so every way through reaches one of the ends), with the exit status of one of
// the ends and every file closed; nothing may be written to a data file before the C that confirms the
// selection has been taken; and a confirmed run may change only code fields of records 2
// on, never a file's length, its first record or its final partial record.
//
// Input: byte 0 chooses the standard output (bit 0: redirected; else the screen, held in
// memory), the screen size (bits 1-2) and the data set (bits 3-4). Byte 1 chooses a file
// system call to fail (bits 0-2: none, or which kind; bits 3-4: the errno; bits 5-7: which
// call of that kind). The rest is standard input.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/terminal.h"
#include "dialogue/driver.h"
#include "records/pass.h"
#include "support/fake_file_system.h"

namespace {

using codemend::testing::FakeFileSystem;

constexpr std::string_view kConfirmation = "<C>ontinue or <Q>uit ? ";
const std::string kIndividualName = "paf/indiv2.dat";
const std::string kMarriageName = "paf/marr2.dat";

struct ScreenSize {
  int rows;
  int columns;
};
constexpr ScreenSize kSizes[] = {{25, 80}, {25, 40}, {50, 80}, {20, 10}};

// Stops the run when the program has broken a promise.
void check(bool holds, codemend::ErrorSite where = codemend::ErrorSite::here()) {
  if (holds) return;
  std::fprintf(stderr, "check failed at line %u\n", static_cast<unsigned>(where.line()));
  std::abort();
}

// Whether the selection has been confirmed: the C or c taken at the confirmation question.
struct RunState {
  bool confirmed = false;
};

// The fake file system, refusing any write before the confirmation.
class GuardedFileSystem : public FakeFileSystem {
 public:
  explicit GuardedFileSystem(const RunState& state) : state_(state) {}
  std::int64_t pwrite(int handle, std::span<const std::byte> bytes, std::int64_t offset) override {
    check(state_.confirmed);
    return FakeFileSystem::pwrite(handle, bytes, offset);
  }

 private:
  const RunState& state_;
};

// Standard output when redirected: a memory file, so the text before each read can be seen.
int output_file() {
  static const int fd = ::memfd_create("codemend-output", 0);
  check(fd >= 0);
  return fd;
}

// The last bytes written to the output file.
std::string output_tail(std::size_t count) {
  struct stat status {};
  check(::fstat(output_file(), &status) == 0);
  auto size = static_cast<std::size_t>(status.st_size);
  std::string tail(std::min(count, size), '\0');
  check(::pread(output_file(), tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) ==
        static_cast<ssize_t>(tail.size()));
  return tail;
}

// The `count` characters on the screen just before the cursor, across row ends.
std::string screen_before_cursor(const codemend::Screen& screen, std::size_t count) {
  std::string text;
  int row = screen.row(), column = screen.column();
  while (text.size() < count) {
    if (--column < 1) {
      if (--row < 1) break;
      column = screen.columns();
    }
    text.insert(text.begin(), static_cast<char>(screen.cell(row, column).code));
  }
  return text;
}

// Standard input: the fuzz data, one byte per read so that the question in view when each
// byte is taken is known.
class FuzzInput : public codemend::ByteInput {
 public:
  FuzzInput(std::string_view bytes, RunState& state, bool output_redirected)
      : bytes_(bytes), state_(state), output_redirected_(output_redirected) {}
  const codemend::Console* console = nullptr;

  int read(std::uint8_t* bytes, int size, int) override {
    if (next_ == bytes_.size()) return -1;
    check(size >= 1);
    char byte = bytes_[next_++];
    if ((byte == 'C' || byte == 'c') && confirmation_in_view()) state_.confirmed = true;
    bytes[0] = static_cast<std::uint8_t>(byte);
    return 1;
  }

 private:
  // The confirmation question stands just before the cursor, and no line is being edited.
  bool confirmation_in_view() const {
    if (output_redirected_) return output_tail(kConfirmation.size()) == kConfirmation;
    const codemend::Screen& screen = console->screen();
    return !screen.cursor_visible() && screen_before_cursor(screen, kConfirmation.size()) == kConfirmation;
  }

  std::string_view bytes_;
  std::size_t next_ = 0;
  RunState& state_;
  bool output_redirected_;
};

// A record whose every byte tells its place, with a few codes from 1 to 5 at both levels.
std::vector<std::byte> data_file(const codemend::RecordLayout& layout, int records, int partial) {
  std::vector<std::byte> bytes;
  for (int r = 1; r <= records; ++r)
    for (int i = 1; i <= layout.record_length; ++i)
      bytes.push_back(static_cast<std::byte>((r * 31 + i) % 251));
  for (int r = 2; r <= records; ++r)
    for (int k = 0; k < layout.code_count; ++k)
      for (int position : {layout.level_3_positions[k], layout.level_4_positions[k]}) {
        std::size_t at = static_cast<std::size_t>((r - 1) * layout.record_length + position - 1);
        bytes[at] = static_cast<std::byte>((r + k + position) % 5 + 1);
        bytes[at + 1] = std::byte{0};
      }
  for (int i = 0; i < partial; ++i) bytes.push_back(std::byte{0x5A});
  return bytes;
}

// The data sets: both files; no marriage file; an empty individual file; odd lengths.
void add_data(FakeFileSystem& files, int variant) {
  using codemend::kIndividualLayout;
  using codemend::kMarriageLayout;
  files.add_directory("paf");
  files.add_directory("other");
  switch (variant) {
    case 0:
      files.add_file(kIndividualName, data_file(kIndividualLayout, 4, 0));
      files.add_file(kMarriageName, data_file(kMarriageLayout, 3, 0));
      break;
    case 1: files.add_file(kIndividualName, data_file(kIndividualLayout, 3, 0)); break;
    case 2:
      files.add_file(kIndividualName, {});
      files.add_file(kMarriageName, data_file(kMarriageLayout, 2, 0));
      break;
    default:
      files.add_file(kIndividualName, data_file(kIndividualLayout, 3, 50));
      files.add_file(kMarriageName, data_file(kMarriageLayout, 1, 27));
      break;
  }
}

using codemend::testing::Call;
constexpr Call kCalls[] = {Call::kOpen,  Call::kPread, Call::kPwrite,       Call::kFstat,
                           Call::kFsync, Call::kClose, Call::kListDirectory};
constexpr int kLastFailingCall = 8;

// Makes one call of the file system fail, as byte 1 of the input says.
void add_fault(FakeFileSystem& files, std::uint8_t choice) {
  constexpr int kErrors[] = {EIO, ENOSPC, EACCES, EROFS};
  if ((choice & 7) == 0) return;
  files.fail(kCalls[(choice & 7) - 1], (choice >> 5) + 1, kErrors[(choice >> 3) & 3]);
}

// Takes the fault away once the run is over, so that looking at the files afterwards works.
void clear_faults(FakeFileSystem& files) {
  for (Call call : kCalls)
    for (int nth = 1; nth <= kLastFailingCall; ++nth) files.fail(call, nth, 0);
}

// Whether a byte of a data file is one the passes may rewrite: a code field of record 2 on.
bool rewritable(const codemend::RecordLayout& layout, std::size_t offset, std::size_t whole_records) {
  std::size_t record = offset / static_cast<std::size_t>(layout.record_length) + 1;
  if (record < 2 || record > whole_records) return false;
  int position = static_cast<int>(offset % static_cast<std::size_t>(layout.record_length)) + 1;
  for (int k = 0; k < layout.code_count; ++k)
    for (int start : {layout.level_3_positions[k], layout.level_4_positions[k]})
      if (position == start || position == start + 1) return true;
  return false;
}

// A confirmed run changed only the code fields of whole records from the second on.
void check_rewritten(const std::vector<std::byte>& before, const std::vector<std::byte>& after,
                     const codemend::RecordLayout& layout) {
  check(after.size() == before.size());
  std::size_t whole_records = before.size() / static_cast<std::size_t>(layout.record_length);
  for (std::size_t i = 0; i < before.size(); ++i)
    if (!rewritable(layout, i, whole_records)) check(after[i] == before[i]);
}

// Whether `status` is one the ends give: 0, the break's 130, or the number of an error of
// the catalogue that ends the program (a type mismatch never does).
bool is_end_status(int status) {
  if (status == 0 || status == 130) return true;
  if (status < 1 || status > 255 || status == codemend::kTypeMismatch) return false;
  return codemend::error_text(static_cast<std::uint8_t>(status)) !=
         codemend::error_text(codemend::kUnprintableError);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool output_redirected = data[0] & 1;
  const ScreenSize screen_size = kSizes[(data[0] >> 1) & 3];
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);

  RunState state;
  GuardedFileSystem files(state);
  add_data(files, (data[0] >> 3) & 3);
  std::map<std::string, std::vector<std::byte>> before;
  for (const std::string& name : {kIndividualName, kMarriageName})
    if (const auto* file = files.file(name)) before[name] = file->bytes;
  add_fault(files, data[1]);

  check(::ftruncate(output_file(), 0) == 0 && ::lseek(output_file(), 0, SEEK_SET) == 0);
  FuzzInput keyboard(input, state, output_redirected);
  codemend::ConsoleSetup setup;
  setup.stdin_redirected = true;
  setup.stdout_redirected = output_redirected;
  setup.rows = screen_size.rows;
  setup.columns = screen_size.columns;
  setup.input = &keyboard;
  std::unique_ptr<codemend::ByteOutput> output = codemend::descriptor_output(output_file());
  setup.output = output.get();
  int status;
  {
    codemend::Console console(setup);
    keyboard.console = &console;
    status = codemend::run_program(console, files);
  }

  check(is_end_status(status));
  check(files.open_handles() == 0);
  clear_faults(files);
  for (const auto& [name, bytes] : before) {
    const auto& after = files.file(name)->bytes;
    if (!state.confirmed) {
      check(after == bytes);
    } else {
      check_rewritten(bytes, after,
                      name == kIndividualName ? codemend::kIndividualLayout : codemend::kMarriageLayout);
    }
  }
  // Files the run made (an indiv2.dat where none was, a missing marr2.dat) stay empty.
  for (const std::string& directory : {"", "/", "paf", "other"}) {
    std::vector<std::string> names;
    check(files.list_directory(directory, names) == 0);
    for (const std::string& name : names) {
      std::string path = directory.empty() ? name : directory == "/" ? "/" + name : directory + "/" + name;
      if (const auto* file = files.file(path); file != nullptr && before.count(path) == 0)
        check(file->bytes.empty());
    }
  }
  return 0;
}
