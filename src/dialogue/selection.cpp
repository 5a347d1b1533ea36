/*
 * Asks for the level, then the code pairs, then whether to go on, and gathers the answers into the
 * selection that both passes work from. The two key questions share one polling loop, while the
 * pairs are read as numbers. Quitting leaves through the exception end_program throws, so no pass
 * runs.
 */
#include "dialogue/selection.h"

#include <cmath>
#include <string_view>

#include "console/read_numbers.h"
#include "dialogue/program_ends.h"

namespace codemend {
namespace {

// plan_pass also stops at 5 pairs, so raising this alone would leave the later pairs unused.
constexpr int kMaxPairs = 5;

// Polls until a key text that `accepts` takes; every other key is dropped unseen.
template <typename Accepts>
std::string poll_until(Console& console, Accepts accepts) {
  while (true) {
    std::string key = console.poll_key();
    if (accepts(key)) return key;
  }
}

// The pair lines: up to five, ending early at a from_code of 0.
CodePairList read_pairs(Console& console) {
  CodePairList list;
  list.pair_count = kMaxPairs;
  for (float i = 1; !(i > kMaxPairs); i += 1) {
    console.tab_to(10);
    console.write_text("");
    std::vector<float> values = read_numbers(console, 2);
    CodePair& slot = list.pairs[static_cast<std::size_t>(std::nearbyint(i)) - 1];
    slot = {values[0], values[1]};
    // Only from_code is tested, so 0,7 ends the list too; on the third line i is 3 and two pairs
    // count.
    if (slot.from_code == 0) {
      list.pair_count = i - 1;
      break;
    }
  }
  return list;
}

}  // namespace

ReplacementSelection select_replacements(Console& console, RecordFile& file) {
  ReplacementSelection selection;
  console.clear_screen();
  console.move_cursor(5, 10);
  console.write_text("Change Names in Level <3> or Level <4> ? ");
  // plan_pass takes anything but "3" as level 4, so no other text may pass.
  selection.level = poll_until(console, [](const std::string& key) { return key == "3" || key == "4"; });

  console.clear_screen();
  console.move_cursor(5, 10);
  console.write_line("Enter name code to be replaced and name code desired");
  console.move_cursor(6, 10);
  console.write_line("separated by a comma.  You may enter up to 5 pairs.");
  console.move_cursor(7, 10);
  console.write_line("If less than 5 then enter 0,0 ");
  console.write_line("");
  selection.pairs = read_pairs(console);

  console.write_line("");
  console.tab_to(10);
  console.write_text("");
  console.write_line("You have made the above selections. ");
  console.tab_to(10);
  console.write_text("");
  console.write_text("<C>ontinue or <Q>uit ? ");
  std::string key = poll_until(console, [](const std::string& text) {
    // find gives 0 for an empty text, which would otherwise pass as an answer.
    return !text.empty() && std::string_view("QqCc").find(text) != std::string_view::npos;
  });
  if (key == "Q" || key == "q") {
    file.close_record_file();
    end_program();
  }
  return selection;
}

}  // namespace codemend
