#include "support/data_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "support/process.h"

namespace codemend::testing {
namespace {

struct Layout {
  const char* name;
  int length;
  std::vector<int> positions;  // the level-4 codes
};

const Layout kIndividual{"indiv2.dat", 92, {22, 34, 46, 58}};
const Layout kMarriage{"marr2.dat", 28, {17}};

// Record n (from 1) of a data set, with `code` in its level-4 fields; the other bytes tell
// records apart, so a record written to the wrong place shows.
std::string record(const Layout& layout, std::int64_t n, int code) {
  std::string bytes(static_cast<std::size_t>(layout.length), '\0');
  for (int i = 0; i < layout.length; ++i) bytes[i] = static_cast<char>((n * 131 + i * 7) % 251);
  for (int position : layout.positions) {
    bytes[position - 1] = static_cast<char>(code);
    bytes[position] = 0;
  }
  return bytes;
}

// The modification time a data set is written with, so that the program's first write shows.
constexpr timespec kWrittenAt{946'684'800, 0};  // 2000-01-01

void write_layout(const std::string& directory, const Layout& layout, int records) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(layout.length) * records);
  for (int n = 1; n <= records; ++n) bytes += record(layout, n, 12);
  std::string name = directory + "/" + layout.name;
  write_file(name, bytes);
  const timespec times[2] = {kWrittenAt, kWrittenAt};
  ::utimensat(AT_FDCWD, name.c_str(), times, 0);
}

FileState inspect(const std::string& directory, const Layout& layout, int records) {
  std::string bytes = read_file(directory + "/" + layout.name);
  FileState state;
  state.length_kept = bytes.size() == static_cast<std::size_t>(layout.length) * records;
  if (!state.length_kept) return state;
  if (bytes.compare(0, layout.length, record(layout, 1, 12)) != 0) state.prefix = false;
  for (std::int64_t n = 2; n <= records; ++n) {
    std::string_view got(bytes.data() + (n - 1) * layout.length, static_cast<std::size_t>(layout.length));
    if (got == record(layout, n, 34)) {
      if (state.original > 0) state.prefix = false;
      ++state.rewritten;
    } else if (got == record(layout, n, 12)) {
      ++state.original;
    } else {
      state.prefix = false;  // torn: neither as it was nor rewritten whole
    }
  }
  return state;
}

}  // namespace

std::string rewrite_script(const std::string& directory) { return directory + "\r412,34\r0,0\rC"; }

void write_data_set(const std::string& directory, int individual_records, int marriage_records) {
  write_layout(directory, kIndividual, individual_records);
  write_layout(directory, kMarriage, marriage_records);
}

// Told by the file's modification time, not by its contents: opening the file would break
// the program's lease and stop the pass.
bool individual_pass_begun(const std::string& directory) {
  struct stat status {};
  if (::stat((directory + "/" + kIndividual.name).c_str(), &status) != 0) return false;
  return status.st_mtim.tv_sec != kWrittenAt.tv_sec || status.st_mtim.tv_nsec != kWrittenAt.tv_nsec;
}

DataSetState inspect_data_set(const std::string& directory, int individual_records, int marriage_records) {
  return {inspect(directory, kIndividual, individual_records),
          inspect(directory, kMarriage, marriage_records), individual_records, marriage_records};
}

bool DataSetState::sound() const {
  bool individual_done = individual.rewritten == individual_records - 1;
  return individual.sound() && marriage.sound() && (marriage.rewritten == 0 || individual_done) &&
         individual.rewritten + individual.original == individual_records - 1 &&
         marriage.rewritten + marriage.original == marriage_records - 1;
}

bool DataSetState::complete() const { return sound() && individual.original == 0 && marriage.original == 0; }

bool DataSetState::untouched() const {
  return sound() && individual.rewritten == 0 && marriage.rewritten == 0;
}

}  // namespace codemend::testing
