// Test support: large data sets on disk whose every record the passes change, and the check
// that a rewriting that was cut off anywhere lost nothing.
#pragma once

#include <cstdint>
#include <string>

namespace codemend::testing {

// A record count for a test that needs a pass of some length: smaller under the sanitizers,
// whose program runs many times slower, so that the run stays short.
constexpr int sized_for_build(int records) {
#if defined(__SANITIZE_ADDRESS__)
  return records / 4;
#else
  return records;
#endif
}

// The script of a run over `directory` (relative): level 4, the pair 12 -> 34, confirmed.
std::string rewrite_script(const std::string& directory);

// Writes indiv2.dat and marr2.dat of the given record counts into `directory`: every record
// but the header holds the level-4 code 12 in each of its code fields.
void write_data_set(const std::string& directory, int individual_records, int marriage_records);

// What a rewriting left in one data file.
struct FileState {
  std::int64_t rewritten = 0;  // records from 2 on that hold the rewritten codes
  std::int64_t original = 0;   // records from 2 on exactly as they were
  bool prefix = true;          // every rewritten record comes before every original one
  bool length_kept = true;
  bool sound() const { return prefix && length_kept; }  // and no record is neither
};

struct DataSetState {
  FileState individual;
  FileState marriage;
  std::int64_t individual_records;
  std::int64_t marriage_records;
  // Every record original or rewritten, rewritten ones first, the marriage file only begun
  // once the individual file is done, and no length changed.
  bool sound() const;
  bool complete() const;   // every record rewritten
  bool untouched() const;  // no record rewritten
};

// Whether the individual pass over the data set in `directory` has written its first record.
bool individual_pass_begun(const std::string& directory);

DataSetState inspect_data_set(const std::string& directory, int individual_records, int marriage_records);

}  // namespace codemend::testing
