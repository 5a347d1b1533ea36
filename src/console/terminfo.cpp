// The only file that includes term.h: its macros (columns, lines, bell...) clash with
// ordinary names everywhere else.
#include "console/terminfo.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cctype>

namespace codemend::terminfo {
namespace {

// The length of a padding at the start of `text` ("$<" digits [. digit] [*] [/] ">"), or 0.
std::size_t padding_length(std::string_view text) {
  if (!text.starts_with("$<")) return 0;
  auto digit = [&](std::size_t at) {
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
  };
  std::size_t i = 2;
  if (!digit(i)) return 0;
  while (digit(i)) ++i;
  if (i < text.size() && text[i] == '.' && digit(i + 1)) i += 2;
  while (i < text.size() && (text[i] == '*' || text[i] == '/')) ++i;
  return i < text.size() && text[i] == '>' ? i + 1 : 0;
}

}  // namespace

// Copies the capability, leaving out each padding.
std::string without_padding(std::string_view capability) {
  std::string out;
  while (!capability.empty()) {
    std::size_t padding = padding_length(capability);
    if (padding == 0) out += capability.front();
    capability.remove_prefix(std::max<std::size_t>(padding, 1));
  }
  return out;
}

// The terminal's description is looked up once, at start.
bool load(int fd) {
  int status = 0;
  return setupterm(nullptr, fd, &status) == OK;
}

// A string capability by its terminfo name.
std::string string(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
  return without_padding(value);
}

// A boolean capability: set, or absent or cancelled.
bool flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

// The parameters filled in by the terminal's own rules (tparm), the padding then removed.
std::string with_parameters(const std::string& capability, int first, int second) {
  char* text = tparm(const_cast<char*>(capability.c_str()), first, second, 0, 0, 0, 0, 0, 0, 0);
  return text ? without_padding(text) : "";
}

}  // namespace codemend::terminfo
