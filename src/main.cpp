// codemend: replaces name codes throughout the two record files of a PAF data directory.
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <new>
#include <string_view>

#include "console/console.h"
#include "console/terminal.h"
#include "dialogue/driver.h"
#include "records/file_system.h"

int main() {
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
    return 0;
  }
}
