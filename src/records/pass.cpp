#include "records/pass.h"

#include <bit>
#include <cstring>

#include "runtime/rounding.h"
#include "runtime/run_time_error.h"

namespace codemend {
namespace {

constexpr int kGroupStride = 12;  // bytes from one code group of indiv2.dat to the next

// Takes pair j, the later pairs still to come, into what the code of its from-code becomes:
// the pairs one by one would write each matching to-code in turn, compared with the code as
// read, so the last decides and nothing chains; but the first whose to-code cannot be stored
// ends the pass with 6 "Overflow" there, so it stays. A from-code that is not a whole number in
// -32768..32767 (NaN included) equals no code read from a record and takes no part.
void take_pair(PassPlan& plan, int j) {
  const float from_code = plan.pairs[j].from_code;
  if (!(from_code >= -32768 && from_code <= 32767)) return;
  auto code = static_cast<std::int16_t>(from_code);
  if (static_cast<float>(code) != from_code) return;
  std::uint8_t& replaced_by = plan.replaced_by[static_cast<std::uint16_t>(code)];
  if (replaced_by != 0 && !code_fits(plan.pairs[replaced_by - 1].to_code)) return;
  replaced_by = static_cast<std::uint8_t>(j + 1);
}

// Writes the code at k as the plan settled it for the code read there, if it holds one.
void replace_code(RecordFile& file, const PassPlan& plan, int k, std::uint16_t bits) {
  if (int j = plan.replaced_by[bits]) file.write_code(k, plan.pairs[j - 1].to_code);
}

// The bits of the code at a 1-based position of a record, low byte first: one load where the
// machine's own order is the same.
std::uint16_t code_bits(const std::byte* record, int k) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint16_t bits;
    std::memcpy(&bits, record + k - 1, sizeof bits);
    return bits;
  }
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(record[k - 1]) |
                                    std::to_integer<unsigned>(record[k]) << 8);
}

// The codes of the record in the buffer replaced, for `kCodes` code groups `kStride` bytes
// apart from the plan's first position on: constants, so that each layout's loop is unrolled.
template <int kCodes, int kStride>
void replace_codes(RecordFile& file, const PassPlan& plan) {
  const std::byte* record = file.buffer().data();
  const int first = plan.positions[0];
#pragma GCC unroll 4
  for (int group = 0; group < kCodes; ++group) {
    const int k = first + group * kStride;
    replace_code(file, plan, k, code_bits(record, k));
  }
}

// The codes of the record in the buffer replaced, at whatever positions the plan holds.
void replace_codes_anywhere(RecordFile& file, const PassPlan& plan) {
  const std::byte* record = file.buffer().data();
  for (int group = 0; group < plan.code_count; ++group) {
    const int k = plan.positions[group];
    replace_code(file, plan, k, code_bits(record, k));
  }
}

// Whether the plan's positions are four code groups a stride apart, as indiv2.dat's are.
bool four_groups_a_stride_apart(const PassPlan& plan) {
  if (plan.code_count != 4) return false;
  for (int group = 1; group < 4; ++group)
    if (plan.positions[group] != plan.positions[0] + group * kGroupStride) return false;
  return true;
}

}  // namespace

PassPlan plan_pass(const RecordLayout& layout, const ReplacementSelection& selection) {
  PassPlan plan;
  plan.code_count = layout.code_count;
  plan.positions = selection.level == "3" ? layout.level_3_positions : layout.level_4_positions;
  // The records are read straight from the buffer: every field must lie inside a record.
  for (int group = 0; group < plan.code_count; ++group)
    if (plan.positions[group] < 1 || plan.positions[group] > layout.record_length - 1)
      raise_error(kIllegalFunctionCall);
  double count = round_half_even(selection.pairs.pair_count);
  plan.pair_count = count >= 5 ? 5 : count >= 0 ? static_cast<int>(count) : 0;  // 0 too for NaN
  plan.pairs = selection.pairs.pairs;
  for (int j = 0; j < plan.pair_count; ++j) take_pair(plan, j);
  plan.four_groups_12_apart = four_groups_a_stride_apart(plan);
  return plan;
}

void stop_for_other_program(ErrorSite where) { raise_error(kPermissionDenied, where); }

std::int64_t whole_record_count(RecordFile& file) { return file.file_length() / file.record_length(); }

void rewrite_record(RecordFile& file, const PassPlan& plan, std::int64_t r) {
  file.get_record(r);
  if (plan.code_count == 1) {
    replace_codes<1, 0>(file, plan);
  } else if (plan.four_groups_12_apart) {
    replace_codes<4, kGroupStride>(file, plan);
  } else {
    replace_codes_anywhere(file, plan);
  }
  // A record that another program cut short since the pass began is left alone, as a final
  // partial record is: writing it back whole would lengthen the file with made-up bytes.
  if (file.record_was_whole()) file.put_record(r);
}

}  // namespace codemend
