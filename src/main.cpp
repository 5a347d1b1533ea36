// codemend: replaces name codes throughout the two record files of a PAF data directory.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <new>
#include <string_view>

#include "console/console.h"
#include "console/terminal.h"
#include "dialogue/driver.h"
#include "dialogue/program_ends.h"
#include "records/file_system.h"

namespace {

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

constexpr std::string_view kVersion =
    "codemend " CODEMEND_VERSION "\n"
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
  if (std::string_view text = option_text(argc, argv); !text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  std::setlocale(LC_ALL, "");
  bool utf8 = std::string_view(nl_langinfo(CODESET)) == "UTF-8";
  try {
    auto devices = codemend::open_console_devices(utf8);
    auto file_system = codemend::make_posix_file_system();
    codemend::Console console(devices->setup());
    return codemend::run_program(console, *file_system);
  } catch (const std::bad_alloc&) {
    // The working storage could not be set up: the one start-up failure this system has.
    constexpr std::string_view kMessage = "\r\nOut of memory\r\n";
    [[maybe_unused]] auto written = ::write(1, kMessage.data(), kMessage.size());
    return codemend::fatal_status(codemend::kOutOfMemory);
  }
}
