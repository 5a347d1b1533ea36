#include "records/pass.h"

#include "runtime/rounding.h"

namespace codemend {

PassPlan plan_pass(const RecordLayout& layout, const ReplacementSelection& selection) {
  PassPlan plan;
  plan.code_count = layout.code_count;
  plan.positions = selection.level == "3" ? layout.level_3_positions : layout.level_4_positions;
  double count = round_half_even(selection.pairs.pair_count);
  plan.pair_count = count >= 5 ? 5 : count >= 0 ? static_cast<int>(count) : 0;  // 0 too for NaN
  plan.pairs = selection.pairs.pairs;
  return plan;
}

void stop_for_other_program(ErrorSite where) { raise_error(kPermissionDenied, where); }

std::int64_t whole_record_count(RecordFile& file) {
  return file.file_length() / file.record_length();
}

void rewrite_record(RecordFile& file, const PassPlan& plan, std::int64_t r) {
  file.get_record(r);
  for (int group = 0; group < plan.code_count; ++group) {
    const int k = plan.positions[group];
    const auto v = static_cast<float>(file.read_code(k));
    // Every pair is compared with the code as read, so the last match decides and nothing chains.
    for (int j = 0; j < plan.pair_count; ++j)
      if (plan.pairs[j].from_code == v) file.write_code(k, plan.pairs[j].to_code);
  }
  // A record that another program cut short since the pass began is left alone, as a final
  // partial record is: writing it back whole would lengthen the file with made-up bytes.
  if (file.record_was_whole()) file.put_record(r);
}

}  // namespace codemend
