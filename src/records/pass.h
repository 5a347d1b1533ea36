// The rewriting passes: every whole record from the second on, its codes of one level replaced.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "records/record_file.h"
#include "runtime/record_counter.h"

namespace codemend {

// A code to be replaced and the code desired, as entered.
struct CodePair {
  float from_code = 0;
  float to_code = 0;
};

// Up to five pairs in the order of entry; pairs 1 to `pair_count` are in use.
struct CodePairList {
  std::array<CodePair, 5> pairs{};
  float pair_count = 0;
};

// What the user chose: the `NameLevel` ("3" or "4"; anything but "3" is level 4) and the pairs.
struct ReplacementSelection {
  std::string level;
  CodePairList pairs;
};

// Where a data file keeps its codes: the record length, the positions of each level's codes
// (`code_count` of them), and the screen row that shows the record in hand.
struct RecordLayout {
  int record_length;
  int code_count;
  std::array<int, 4> level_3_positions;
  std::array<int, 4> level_4_positions;
  int progress_row;
};

// indiv2.dat: four code groups 12 bytes apart, the level-4 code right after the level-3 one.
inline constexpr RecordLayout kIndividualLayout{92, 4, {20, 32, 44, 56}, {22, 34, 46, 58}, 18};
// marr2.dat: one code group.
inline constexpr RecordLayout kMarriageLayout{28, 1, {15, 0, 0, 0}, {17, 0, 0, 0}, 19};

inline constexpr std::string_view kIndividualFileName = "indiv2.dat";
inline constexpr std::string_view kMarriageFileName = "marr2.dat";

// The work of a pass settled before its first record: the positions and pairs that apply.
struct PassPlan {
  int code_count = 0;
  std::array<int, 4> positions{};
  int pair_count = 0;
  std::array<CodePair, 5> pairs{};
  // For each 16-bit code, as its bits read low byte first: 0 when no pair in use has it as its
  // from-code, so that it is left as read without a look at the pairs; else 1 + the pair whose
  // to-code it is written as.
  std::array<std::uint8_t, 65536> replaced_by{};
  // Whether the positions are four code groups 12 bytes apart, as indiv2.dat's, for a loop of
  // constant offsets.
  bool four_groups_12_apart = false;
};

// The positions of the chosen level and the pairs in use.
PassPlan plan_pass(const RecordLayout& layout, const ReplacementSelection& selection);

// The number of whole records in the open file.
std::int64_t whole_record_count(RecordFile& file);

// Gets record r, replaces its matching codes, each compared as it was read, and puts it back
// (unless the file no longer holds the whole record).
void rewrite_record(RecordFile& file, const PassPlan& plan, std::int64_t r);

// Raises 70 "Permission denied": another program is opening or cutting the file in a pass.
[[noreturn]] void stop_for_other_program(ErrorSite where = ErrorSite::here());

// One pass over the open file: records 2 to the last whole one, `show_progress` before each.
// Record 1 and a final partial record are never read or written, so the file never grows.
// `show_progress` takes the RecordCounter of the record in hand, whose display text is kept in
// step, a carry at a time; it may throw to stop the pass between two records.
// The file is leased first, and counted after, so that no other program can cut it unseen once
// the count is made.
template <class ShowProgress>
void run_pass(RecordFile& file, const RecordLayout& layout, const ReplacementSelection& selection,
              ShowProgress&& show_progress) {
  const PassPlan plan = plan_pass(layout, selection);
  const volatile std::sig_atomic_t& lease_broken = file.take_lease();
  const std::int64_t record_count = whole_record_count(file);
  RecordCounter shown(2);
  for (std::int64_t r = 2; r <= record_count; ++r) {
    // The other program waits for the close: the records done stay whole, the rest untouched.
    if (lease_broken) [[unlikely]]
      stop_for_other_program();
    show_progress(std::as_const(shown));
    shown.advance();
    rewrite_record(file, plan, r);
  }
}

// Rewrites indiv2.dat, left open by the data-path dialogue; it stays open.
template <class ShowProgress>
void individual_pass(RecordFile& file, const ReplacementSelection& selection, ShowProgress&& show_progress) {
  run_pass(file, kIndividualLayout, selection, show_progress);
}

// Closes the individual file, then opens `data_path` + "marr2.dat" (created empty when absent),
// rewrites it and closes it. The caller ends the program after it.
template <class ShowProgress>
void marriage_pass(RecordFile& file, std::string_view data_path, const ReplacementSelection& selection,
                   ShowProgress&& show_progress) {
  file.close_record_file();
  file.open_record_file(std::string(data_path) + std::string(kMarriageFileName), kDataFileNumber,
                        kMarriageLayout.record_length);
  run_pass(file, kMarriageLayout, selection, show_progress);
  file.close_record_file();
}

}  // namespace codemend
