// codemend: replaces name codes throughout the two record files of a PAF data directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <new>
#include <string_view>

#include "console/console.h"
#include "console/terminal.h"
#include "dialogue/driver.h"
#include "dialogue/program_ends.h"
#include "records/file_system.h"
#include "runtime/character_set.h"

namespace {

// The exit status of a start without valid standard descriptors: nothing has been done.
constexpr int kNoStandardDescriptors = 1;

// Gives each closed standard descriptor /dev/null, so that nothing the program opens later
// (a data file, the terminal) is taken for standard input, output or error. False when that
// cannot be done; then nothing has been written.
bool standard_descriptors_valid() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is taken, and those below this one are open by now.
    int opened = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    if (opened == fd) continue;
    if (opened >= 0) ::close(opened);
    return false;
  }
  return true;
}

constexpr std::string_view kHelp =
    "Usage: codemend [--help | --version]\n"
    "Replaces name codes at name level 3 or 4 throughout the files indiv2.dat and\n"
    "marr2.dat of one PAF data directory, in place. It asks on the terminal for the\n"
    "directory, the level and up to five pairs of a code to be replaced and the code\n"
    "desired; redirected standard input is read as the keys typed.\n"
    "Copy the data directory first: there is no undo.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "It takes no other arguments: any other command line is ignored.\n"
    "See codemend(1) for the dialogue, the exit statuses and the messages.\n";

constexpr std::string_view kVersion = "codemend " CODEMEND_VERSION "\n"
                                      "Copyright (c) 2026 the codemend authors\n"
                                      "License: MIT; this is free software with no warranty.\n";

// The text a lone --help or --version asks for, or nothing: any other command line is
// ignored and the dialogue runs. Answered before the terminal is touched.
std::string_view option_text(int argc, char** argv) {
  if (argc != 2) return {};
  std::string_view option = argv[1];
  if (option == "--help") return kHelp;
  if (option == "--version") return kVersion;
  return {};
}

}  // namespace

// Answers a lone --help or --version; otherwise runs the dialogue on the console.
int main(int argc, char** argv) {
  if (!standard_descriptors_valid()) return kNoStandardDescriptors;
  if (std::string_view text = option_text(argc, argv); !text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::setlocale(LC_ALL, "");
  bool utf8 = codemend::locale_is_utf8();
  try {
    auto devices = codemend::open_console_devices(utf8);
    auto file_system = codemend::make_posix_file_system();
    codemend::Console console(devices->setup());
    return codemend::run_program(console, *file_system);
  } catch (const std::bad_alloc&) {
    // The console could not be set up: the start-up failure; later the run's own fatal end
    // reports running out of memory.
    constexpr std::string_view kMessage = "\r\nOut of memory\r\n";
    [[maybe_unused]] auto written = ::write(1, kMessage.data(), kMessage.size());
    return codemend::fatal_status(codemend::kOutOfMemory);
  }
}
