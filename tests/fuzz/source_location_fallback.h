// std::source_location for a clang whose standard library leaves it out (clang 14 with
// libstdc++ 12 lacks the builtin that library's version needs). Forced into every file of
// the fuzz build; a no-op where the library has its own.
#pragma once

#include <source_location>
#include <version>

#ifndef __cpp_lib_source_location
namespace std {

struct source_location {
  // The place of the call, from the compiler's own location builtins (constexpr, since
  // clang 14 refuses a consteval one as a default argument).
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           unsigned line = __builtin_LINE(),
                                           unsigned column = __builtin_COLUMN()) noexcept {
    source_location where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }
  constexpr source_location() noexcept = default;
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0;
  unsigned column_ = 0;
};

}  // namespace std
#endif
