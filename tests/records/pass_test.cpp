/*
 * Runs replacement passes over record files kept in a fake file system and compares the resulting
 * file, byte for byte, with an expected image. Usually a test fills the records with patterned
 * bytes, plants codes at positions of a layout, then plants the wanted codes in a copy, so that a
 * stray write shows up as well as a wrong code. The fixture's helper opens the file, runs the pass
 * and notes the record numbers shown and the reads and writes made. One RecordFile serves a whole
 * test, so a test that loops over cases closes it before the next one.
 */
#include "records/pass.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <limits>
#include <string>

#include "runtime/run_time_error.h"
#include "support/errors.h"
#include "support/fake_file_system.h"
#include "support/record_bytes.h"

namespace codemend {
namespace {

using testing::Call;
using testing::error_of;
using testing::FakeFileSystem;
using testing::file_position;
using testing::patterned;
using testing::put_code;

// The fake holds files under names with a forward slash, while the passes are given backslash
// paths. The fixture's run() relies on the prefix "DATA/" being exactly five characters long.
constexpr const char* kIndividualName = "DATA/indiv2.dat";
constexpr const char* kMarriageName = "DATA/marr2.dat";

// The selection of a level and pairs, all of them in use unless `pair_count` says fewer.
ReplacementSelection select(std::string level, std::vector<CodePair> pairs, int pair_count = -1) {
  // Pairs go into the selection's fixed slots in entry order, which matters because the last of
  // several equal from-codes decides. Nothing here checks the length of the list, so it must fit
  // the slots.
  ReplacementSelection selection{std::move(level), {}};
  for (std::size_t j = 0; j < pairs.size(); ++j) selection.pairs.pairs[j] = pairs[j];
  // A smaller count leaves the later pairs stored but out of use: two pairs with a count of 1 is
  // how a test shows that the second one is ignored.
  selection.pairs.pair_count =
      static_cast<float>(pair_count < 0 ? static_cast<int>(pairs.size()) : pair_count);
  return selection;
}

// All code positions of a layout, both levels.
std::vector<int> all_positions(const RecordLayout& layout) {
  std::vector<int> positions;
  for (int group = 0; group < layout.code_count; ++group) {
    positions.push_back(layout.level_3_positions[group]);
    positions.push_back(layout.level_4_positions[group]);
  }
  return positions;
}

class PassOnFake : public ::testing::Test {
 protected:
  PassOnFake() { fs.add_directory("DATA"); }

  // Runs one pass over `bytes` as the file of the layout; the record numbers it showed.
  std::vector<std::int64_t> run(const RecordLayout& layout, const std::vector<std::byte>& bytes,
                                const ReplacementSelection& selection) {
    // Only the two known layouts work here: a record length of 92 means the individual file, and
    // any other length falls to the marriage file.
    const char* name = layout.record_length == 92 ? kIndividualName : kMarriageName;
    fs.add_file(name, bytes);
    // Skipping five characters turns "DATA/marr2.dat" into "DATA\marr2.dat", so the translation of
    // the path is exercised too. The file stays open on return, and the caller closes it before
    // running again.
    file.open_record_file(std::string("DATA\\") + (name + 5), kDataFileNumber, layout.record_length);
    // The totals are taken after the open, so that only calls made by the pass count. They become
    // differences once the pass returns; if it throws, both members still hold the starting
    // totals.
    reads = fs.count(Call::kPread);
    writes = fs.count(Call::kPwrite);
    std::vector<std::int64_t> shown;
    run_pass(file, layout, selection,
             [&](const RecordCounter& counter) { shown.push_back(counter.value()); });
    reads = fs.count(Call::kPread) - reads;
    writes = fs.count(Call::kPwrite) - writes;
    return shown;
  }

  const std::vector<std::byte>& bytes_of(const RecordLayout& layout) const {
    // The looked-up file is dereferenced without a check, so it must have been added before, as
    // run() does.
    return fs.file(layout.record_length == 92 ? kIndividualName : kMarriageName)->bytes;
  }

  FakeFileSystem fs;
  // Must stay declared after fs, since members are built in declaration order and destroyed in
  // reverse, and this one is built on fs.
  RecordFile file{fs};
  int reads = 0;
  int writes = 0;
};

const RecordLayout* const kLayouts[] = {&kIndividualLayout, &kMarriageLayout};

TEST_F(PassOnFake, LevelChoosesTheFieldsAndRecordOneIsLeftAlone) {
  for (const RecordLayout* layout : kLayouts) {
    for (std::string level : {"3", "4"}) {
      SCOPED_TRACE(::testing::Message() << "record length " << layout->record_length << ", level " << level);
      const int length = layout->record_length;
      auto before = patterned(static_cast<std::size_t>(3 * length));
      // Both levels hold the same code in all three records, so a pass that touched the other
      // level, or record 1, would change a code and fail the comparison.
      for (int r = 1; r <= 3; ++r)
        for (int position : all_positions(*layout)) put_code(before, file_position(length, r, position), 5);
      auto expected = before;
      const auto& chosen = level == "3" ? layout->level_3_positions : layout->level_4_positions;
      for (int r = 2; r <= 3; ++r)
        for (int group = 0; group < layout->code_count; ++group)
          put_code(expected, file_position(length, r, chosen[group]), 6);

      EXPECT_EQ(run(*layout, before, select(level, {{5, 6}})), (std::vector<std::int64_t>{2, 3}));
      EXPECT_EQ(bytes_of(*layout), expected);
      // One read and one write for each record handled: three records less the first make 2.
      EXPECT_EQ(reads, 2);
      EXPECT_EQ(writes, 2);
      file.close_record_file();
    }
  }
}

TEST_F(PassOnFake, PairsActOnTheCodeAsRead) {
  struct Case {
    const char* what;
    int code;
    std::vector<CodePair> pairs;
    int pair_count;  // -1: all of them
    int expected;
  };
  // The from-codes 5.5 and 4.5 would hit code 5 if cut off or rounded up, and 32768 would hit
  // 32767 if clamped to the range. Among the to-codes, halves go to the even neighbour: 2.5 gives
  // 2, 3.5 gives 4 and -2.5 gives -2.
  const Case cases[] = {
      {"replaced", 5, {{5, 6}}, -1, 6},
      {"no chaining, first", 5, {{5, 6}, {6, 7}}, -1, 6},
      {"no chaining, second", 6, {{5, 6}, {6, 7}}, -1, 7},
      {"the last duplicate decides", 5, {{5, 6}, {5, 7}}, -1, 7},
      {"the fifth pair is used", 9, {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}}, -1, 10},
      {"pairs past the count are not", 5, {{1, 2}, {5, 6}}, 1, 5},
      {"fractional from-code", 5, {{5.5f, 9}, {4.5f, 9}}, -1, 5},
      {"from-code above the range", 32767, {{40000, 9}, {32768, 9}}, -1, 32767},
      {"from-code below the range", -32768, {{-32769, 9}}, -1, -32768},
      {"FF FF is -1", -1, {{-1, 3}}, -1, 3},
      {"FF FF is not 65535", -1, {{65535, 3}}, -1, -1},
      {"to-code 2.5 writes 2", 5, {{5, 2.5f}}, -1, 2},
      {"to-code 3.5 writes 4", 5, {{5, 3.5f}}, -1, 4},
      {"to-code -2.5 writes -2", 5, {{5, -2.5f}}, -1, -2},
      {"to-code 32767.4 writes 32767", 5, {{5, 32767.4f}}, -1, 32767},
      {"to-code -32768", 5, {{5, -32768}}, -1, -32768},
  };
  for (const RecordLayout* layout : kLayouts) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "record length " << layout->record_length << ": " << c.what);
      const int length = layout->record_length;
      // Two records are the smallest file in which the pass handles anything, since it starts at
      // record 2.
      auto before = patterned(static_cast<std::size_t>(2 * length));
      auto expected = before;
      for (int group = 0; group < layout->code_count; ++group) {
        put_code(before, file_position(length, 2, layout->level_4_positions[group]), c.code);
        put_code(expected, file_position(length, 2, layout->level_4_positions[group]), c.expected);
      }
      run(*layout, before, select("4", c.pairs, c.pair_count));
      EXPECT_EQ(bytes_of(*layout), expected);
      file.close_record_file();
    }
  }
}

TEST_F(PassOnFake, EmptyPairListStillReadsShowsAndWritesEveryRecord) {
  // The pair 5 to 6 is stored but the count is 0, so records 2 to 4 are written back with the
  // bytes they had.
  auto before = patterned(4 * 92);
  EXPECT_EQ(run(kIndividualLayout, before, select("4", {{5, 6}}, 0)), (std::vector<std::int64_t>{2, 3, 4}));
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(bytes_of(kIndividualLayout), before);
}

TEST_F(PassOnFake, OnlyWholeRecordsFromTheSecondAreHandled) {
  struct Case {
    const RecordLayout* layout;
    int size;
    int last;  // the last record handled; 1 for none
  };
  // The sizes sit on the edges of whole records. 183 is one byte short of two 92-byte records, so
  // nothing is handled, while 184 reaches record 2; 55 and 56 do the same for 28-byte records. 92
  // * 4 + 91 is one byte short of a fifth record and ends at 4.
  const Case cases[] = {
      {&kIndividualLayout, 0, 1},          {&kIndividualLayout, 183, 1},         {&kIndividualLayout, 184, 2},
      {&kIndividualLayout, 92 * 4 + 1, 4}, {&kIndividualLayout, 92 * 4 + 91, 4}, {&kMarriageLayout, 55, 1},
      {&kMarriageLayout, 56, 2},           {&kMarriageLayout, 28 * 3 + 27, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.size << " bytes of " << c.layout->record_length << "-byte records");
    const int length = c.layout->record_length;
    auto before = patterned(static_cast<std::size_t>(c.size));
    // A code to replace in every whole record, and where a partial one would hold it.
    for (int r = 1; r * length <= c.size; ++r)
      put_code(before, file_position(length, r, c.layout->level_4_positions[0]), 5);
    auto expected = before;
    for (int r = 2; r <= c.last; ++r)
      put_code(expected, file_position(length, r, c.layout->level_4_positions[0]), 6);
    std::vector<std::int64_t> shown;
    for (int r = 2; r <= c.last; ++r) shown.push_back(r);

    // The pair 0 to 9 would act on a code made of zero bytes, as a partial record filled up with
    // zeros could hold, and the comparison of the bytes would then fail.
    EXPECT_EQ(run(*c.layout, before, select("4", {{5, 6}, {0, 9}})), shown);
    EXPECT_EQ(bytes_of(*c.layout), expected);  // the same length: nothing past the whole records
    EXPECT_EQ(writes, c.last - 1);
    file.close_record_file();
  }
}

TEST_F(PassOnFake, OverflowStopsAtTheFirstMatchingRecord) {
  for (const RecordLayout* layout : kLayouts) {
    SCOPED_TRACE(::testing::Message() << "record length " << layout->record_length);
    const int length = layout->record_length;
    const int k = layout->level_3_positions[0];
    // Record 2 matches a pair that can be stored, and records 3 and 4 match the one that cannot.
    // Record 4 is there to show that nothing goes on after the failure.
    auto before = patterned(static_cast<std::size_t>(4 * length));
    put_code(before, file_position(length, 2, k), 7);
    put_code(before, file_position(length, 3, k), 5);
    put_code(before, file_position(length, 4, k), 5);
    auto expected = before;
    put_code(expected, file_position(length, 2, k), 8);  // written before the failure; record 3 is not

    // Counted here because the error leaves run() before it has turned its totals into
    // differences.
    int writes_before = fs.count(Call::kPwrite);
    int number = 0;
    try {
      run(*layout, before, select("3", {{7, 8}, {5, 40000}}));
    } catch (const RunTimeError& error) { number = error.number(); }
    EXPECT_EQ(number, kOverflow);
    EXPECT_EQ(bytes_of(*layout), expected);
    EXPECT_EQ(fs.count(Call::kPwrite) - writes_before, 1);
    file.close_record_file();
  }
}

// A to-code that cannot be stored ends the pass at its code whatever other pairs share its
// from-code, before it in entry order or after it; a code that no such pair matches is written.
TEST_F(PassOnFake, OverflowAmongPairsOfOneFromCode) {
  struct Case {
    const char* what;
    std::vector<CodePair> pairs;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 32767.5 is the nearest case past the range: rounding to even takes it to 32768, whereas
  // 32767.4 still rounds to 32767 and can be stored.
  const Case cases[] = {
      {"overflow first", {{5, 40000}, {5, 7}}},
      {"overflow last", {{5, 7}, {5, 40000}}},
      {"overflow between", {{5, 6}, {5, 32767.5f}, {5, 7}}},
      {"not a number", {{5, nan}, {5, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto before = patterned(3 * 28);
    put_code(before, file_position(28, 2, 17), 4);
    put_code(before, file_position(28, 3, 17), 5);
    auto expected = before;
    std::vector<CodePair> pairs = c.pairs;
    pairs.push_back({4, 9});  // record 2 holds only this pair's code: written before the end
    put_code(expected, file_position(28, 2, 17), 9);
    EXPECT_EQ(error_of([&] { run(kMarriageLayout, before, select("4", pairs)); }), kOverflow);
    EXPECT_EQ(bytes_of(kMarriageLayout), expected);
    // The error passed through run() with the file still open, so it is closed here before the
    // next case.
    file.close_record_file();
  }
}

// A progress display that takes the counter gets each record in hand with its display text,
// the gain of a digit included, and the pass works as with the bare numbers.
TEST_F(PassOnFake, ProgressByCounterShowsEachRecordInHand) {
  // Twelve whole records take the counter from 9 to 10, where the text grows by a digit. The five
  // extra bytes are a partial record and are not shown.
  auto before = patterned(12 * 28 + 5);
  for (int r = 2; r <= 12; ++r) put_code(before, file_position(28, r, 17), 5);
  auto expected = before;
  for (int r = 2; r <= 12; ++r) put_code(expected, file_position(28, r, 17), 6);
  fs.add_file(kMarriageName, before);
  file.open_record_file("DATA\\marr2.dat", 1, 28);
  std::vector<std::string> shown;
  run_pass(file, kMarriageLayout, select("4", {{5, 6}}), [&](const RecordCounter& counter) {
    shown.push_back(std::to_string(counter.value()) + ":" + std::string(counter.text()));
  });
  std::vector<std::string> in_hand;
  // The display text has a blank on both sides of the number, so record 10 is expected as "10: 10
  // ".
  for (int r = 2; r <= 12; ++r) in_hand.push_back(std::to_string(r) + ": " + std::to_string(r) + " ");
  EXPECT_EQ(shown, in_hand);
  EXPECT_EQ(bytes_of(kMarriageLayout), expected);
}

TEST_F(PassOnFake, ProgressMayStopThePassBetweenRecords) {
  auto before = patterned(4 * 28);
  put_code(before, file_position(28, 2, 17), 5);
  put_code(before, file_position(28, 3, 17), 5);
  fs.add_file(kMarriageName, before);
  file.open_record_file("DATA\\marr2.dat", 1, 28);
  // A type of the test's own, unrelated to the run-time errors, shows that the pass lets a foreign
  // exception from the progress call through.
  struct Stop {};
  EXPECT_THROW(run_pass(file, kMarriageLayout, select("4", {{5, 6}}),
                        [](const RecordCounter& counter) {
                          if (counter.value() == 3) throw Stop{};
                        }),
               Stop);
  // The input buffer now serves as the expected image: record 2 was finished before the stop, and
  // record 3 keeps its 5.
  put_code(before, file_position(28, 2, 17), 6);
  EXPECT_EQ(bytes_of(kMarriageLayout), before);
  // Record 3 was shown but not read, so the progress call comes before the read of its record; a
  // stop there leaves that record untouched.
  EXPECT_EQ(fs.count(Call::kPread), 1);
}

TEST_F(PassOnFake, BothPassesInTurn) {
  auto individual = patterned(3 * 92);
  put_code(individual, file_position(92, 2, 46), 5);
  fs.add_file(kIndividualName, individual);
  auto marriage = patterned(2 * 28 + 5);
  put_code(marriage, file_position(28, 2, 17), 5);
  // The pass must find this upper-case name from the directory alone. The later check that no
  // lower-case file exists shows that it did not create a second one beside it.
  fs.add_file("DATA/MARR2.DAT", marriage);  // copied from an old disk
  file.open_record_file("DATA\\indiv2.dat", 1, 92);
  std::vector<std::pair<int, std::int64_t>> shown;
  auto selection = select("4", {{5, -7}});
  individual_pass(file, selection, [&](const RecordCounter& counter) {
    shown.emplace_back(kIndividualLayout.progress_row, counter.value());
  });
  // The individual pass leaves its file open, and the marriage pass takes over the same
  // RecordFile. Afterwards it is closed and no handle is left, which the last two checks confirm.
  EXPECT_TRUE(file.is_open());
  marriage_pass(file, "DATA\\", selection, [&](const RecordCounter& counter) {
    shown.emplace_back(kMarriageLayout.progress_row, counter.value());
  });

  // Three individual records show 2 and 3 on row 18; two whole marriage records show only 2 on row
  // 19.
  EXPECT_EQ(shown, (std::vector<std::pair<int, std::int64_t>>{{18, 2}, {18, 3}, {19, 2}}));
  put_code(individual, file_position(92, 2, 46), -7);
  put_code(marriage, file_position(28, 2, 17), -7);
  EXPECT_EQ(fs.file(kIndividualName)->bytes, individual);
  EXPECT_EQ(fs.file("DATA/MARR2.DAT")->bytes, marriage);
  EXPECT_EQ(fs.file(kMarriageName), nullptr);
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(fs.open_handles(), 0u);
}

TEST_F(PassOnFake, AbsentMarriageFileIsCreatedEmpty) {
  fs.add_file(kIndividualName, patterned(92));
  // The individual file is opened first, as the marriage pass is handed a RecordFile that is still
  // open from the pass before.
  file.open_record_file("DATA\\indiv2.dat", 1, 92);
  int shown = 0;
  marriage_pass(file, "DATA\\", select("3", {{1, 2}}), [&](const RecordCounter&) { ++shown; });
  EXPECT_EQ(shown, 0);
  // Has to be an ASSERT, because the next line dereferences the pointer.
  ASSERT_NE(fs.file(kMarriageName), nullptr);
  EXPECT_TRUE(fs.file(kMarriageName)->bytes.empty());
  EXPECT_FALSE(file.is_open());
}

}  // namespace
}  // namespace codemend
