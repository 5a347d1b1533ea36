#include "records/linux_name.h"

#include <array>

#include "runtime/glyphs.h"
#include "runtime/run_time_error.h"

namespace codemend {
namespace {

// The device names that once stood for the keyboard, the screen, the ports and the printers.
constexpr std::array<std::string_view, 9> kDeviceNames{"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                       "LPT1", "LPT2", "LPT3", "PIPE"};

// The ASCII upper case of a byte; other bytes stay.
char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether a byte is an ASCII letter.
bool is_ascii_letter(char c) { return upper_ascii(c) >= 'A' && upper_ascii(c) <= 'Z'; }

// Whether the path holds a byte below 20h anywhere.
bool has_control_character(std::string_view path) {
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

// Whether the path begins with a drive letter and a colon; this system has no drives.
bool names_drive(std::string_view path) {
  return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':';
}

}  // namespace

DataFileName linux_name_of(std::string_view path, bool utf8_names) {
  if (has_control_character(path)) return {"", kBadFileName};
  if (names_drive(path)) return {"", kDeviceUnavailable};
  DataFileName result;
  result.name.reserve(path.size());
  for (char c : path) {
    auto code = static_cast<unsigned char>(c);
    if (c == '\\')
      result.name += '/';
    else if (code >= 0x80 && utf8_names)
      append_utf8(result.name, glyph_of(code));
    else
      result.name += c;
  }
  return result;
}

std::string directory_of(const std::string& name) {
  auto slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

bool names_device(std::string_view path) {
  if (path.size() < 5 || path[4] != ':') return false;
  for (std::string_view device : kDeviceNames)
    if (same_name_but_case(path.substr(0, 4), device)) return true;
  return false;
}

bool same_name_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  return true;
}

}  // namespace codemend
