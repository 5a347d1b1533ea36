#include "records/pass.h"

#include <bit>
#include <cstring>

#include "runtime/rounding.h"
#include "runtime/run_time_error.h"

namespace codemend {
namespace {

constexpr int kGroupStride = 12;  // bytes from one code group of indiv2.dat to the next

// Marks the code a from-code stands for; one that is not a whole number in -32768..32767 (NaN
// included) equals no code read from a record and marks nothing.
void mark_from_code(PassPlan& plan, float from_code) {
  if (!(from_code >= -32768 && from_code <= 32767)) return;
  auto code = static_cast<std::int16_t>(from_code);
  if (static_cast<float>(code) != from_code) return;
  plan.matched[static_cast<std::uint16_t>(code)] = true;
}

// The pairs applied to the code at k, known to match one of them: each pair is compared with
// the code as read, so the last match decides and nothing chains.
void replace_code(RecordFile& file, const PassPlan& plan, int k) {
  const auto v = static_cast<float>(file.read_code(k));
  for (int j = 0; j < plan.pair_count; ++j)
    if (plan.pairs[j].from_code == v) file.write_code(k, plan.pairs[j].to_code);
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
    if (plan.matched[code_bits(record, k)]) replace_code(file, plan, k);
  }
}

// The codes of the record in the buffer replaced, at whatever positions the plan holds.
void replace_codes_anywhere(RecordFile& file, const PassPlan& plan) {
  const std::byte* record = file.buffer().data();
  for (int group = 0; group < plan.code_count; ++group) {
    const int k = plan.positions[group];
    if (plan.matched[code_bits(record, k)]) replace_code(file, plan, k);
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
  for (int j = 0; j < plan.pair_count; ++j) mark_from_code(plan, plan.pairs[j].from_code);
  plan.four_groups_12_apart = four_groups_a_stride_apart(plan);
  return plan;
}

std::int64_t whole_record_count(RecordFile& file) {
  return file.file_length() / file.record_length();
}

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
