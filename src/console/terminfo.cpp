// The only file that includes term.h: its macros (columns, lines, bell...) clash with
// ordinary names everywhere else.
#include "console/terminfo.h"

#include <curses.h>
#include <term.h>

namespace codemend::terminfo {

bool load(int fd) {
  int status = 0;
  return setupterm(nullptr, fd, &status) == OK;
}

std::string string(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  return value;
}

bool flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

std::string with_parameters(const std::string& capability, int first, int second) {
  char* text = tparm(const_cast<char*>(capability.c_str()), first, second, 0, 0, 0, 0, 0, 0, 0);
  return text ? text : "";
}

}  // namespace codemend::terminfo
