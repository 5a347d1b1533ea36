#include "dialogue/driver.h"

#include "dialogue/program_ends.h"
#include "dialogue/selection.h"
#include "records/pass.h"

namespace codemend {
namespace {

constexpr int kProgressColumn = 10;

// The record number of each record in hand, at column 10 of the pass's row; the pass keeps
// its display text in step, so that no record converts a number.
auto progress_on(Console& console, int row) {
  return [&console, row](const RecordCounter& record) {
    console.write_progress(row, kProgressColumn, record.text());
  };
}

// Both passes' progress rows must be shown before the first record is written: a screen too
// short for them raises 5 here, with the files untouched, rather than half way through.
void check_progress_rows(Console& console) {
  for (int row : {kIndividualLayout.progress_row, kMarriageLayout.progress_row})
    console.screen().check_cursor_position(row, kProgressColumn);
}

// Asks the not-found question until R or r (true) or Q or q (false); any other answer is
// blanked and the question asked again in place.
bool reenter_or_quit(Console& console) {
  while (true) {
    console.move_cursor(9, 10);
    std::string answer = console.read_line("<R>enter or <Q>uit ? ");
    if (answer == "Q" || answer == "q") return false;
    if (answer == "R" || answer == "r") return true;
    console.blank_cells(9, 31, answer.size());
  }
}

}  // namespace

std::string ask_data_path(Console& console, RecordFile& file, DirectoryLock& lock) {
  console.clear_screen();
  while (true) {
    console.move_cursor(5, 10);
    std::string data_path = console.read_line("Enter drive/path of your PAF data files: ");
    if (data_path.empty() || data_path.back() != '\\') data_path += '\\';
    std::string individual = data_path + std::string(kIndividualFileName);
    // Before the open: a second copy must not open a file the first one is working on.
    lock.lock_for(individual);
    file.open_record_file(individual, kDataFileNumber, kIndividualLayout.record_length);
    if (file.file_length() > 0) return data_path;
    console.move_cursor(8, 10);
    console.write_text("PAF data not found in ");
    console.write_line(data_path);
    if (!reenter_or_quit(console)) end_program();
    console.clear_screen();
    file.close_record_file();
    lock.release();
  }
}

int run_program(Console& console, FileSystem& file_system) {
  RecordFile file(file_system);
  DirectoryLock lock(file_system);
  auto close_files = [&file, &lock] {
    file.close_quietly();
    lock.release();
  };
  return run_to_an_end(console, close_files, [&] {
    std::string data_path = ask_data_path(console, file, lock);
    ReplacementSelection selection = select_replacements(console, file);
    check_progress_rows(console);
    individual_pass(file, selection, progress_on(console, kIndividualLayout.progress_row));
    marriage_pass(file, data_path, selection, progress_on(console, kMarriageLayout.progress_row));
    end_program();
  });
}

}  // namespace codemend
