// The terminal's description: a thin wrapper, so that term.h's macros stay in one file.
#pragma once

#include <string>

namespace codemend::terminfo {

// Loads the description of the terminal named by TERM for `fd`; false when unknown.
bool load(int fd);
// A string capability, or "" when the terminal has none.
std::string string(const char* name);
// A boolean capability.
bool flag(const char* name);
// A string capability with its parameters filled in.
std::string with_parameters(const std::string& capability, int first, int second = 0);

}  // namespace codemend::terminfo
