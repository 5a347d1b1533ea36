// codemend: replaces name codes throughout the two record files of a PAF data directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <new>
#include <string_view>

#include "console/console.h"
#include "console/terminal.h"
#include "dialogue/driver.h"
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

}  // namespace

int main() {
  if (!standard_descriptors_valid()) return kNoStandardDescriptors;
  std::setlocale(LC_ALL, "");
  bool utf8 = codemend::locale_is_utf8();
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
