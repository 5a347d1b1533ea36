// The terminal's description: a thin wrapper, so that term.h's macros stay in one file.
#pragma once

#include <string>
#include <string_view>

namespace codemend::terminfo {

// A capability without its padding ($<5>, $<2.5*/>): delays that a terminal emulator does not
// need and that the terminal would otherwise show as text.
std::string without_padding(std::string_view capability);

// Loads the description of the terminal named by TERM for `fd`; false when unknown.
bool load(int fd);
// A string capability without padding, or "" when the terminal has none.
std::string string(const char* name);
// A boolean capability.
bool flag(const char* name);
// A string capability with its parameters filled in, without padding.
std::string with_parameters(const std::string& capability, int first, int second = 0);

}  // namespace codemend::terminfo
