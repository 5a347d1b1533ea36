// Run-time errors: the numbered failures of the program's steps and their texts.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace codemend {

// The error numbers that the program's steps raise.
enum ErrorNumber : std::uint8_t {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kTypeMismatch = 13,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
  kUnprintableError = 255,
};

// A place in the program: where a step was called, named by the compiler at the call.
class ErrorSite {
 public:
  // The place of the call (as a default argument: the place of the caller's call).
  static constexpr ErrorSite here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return ErrorSite(file, line);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr ErrorSite(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};

// The message text of an error number; "Unprintable error" for one not in the catalogue.
std::string_view error_text(std::uint8_t number);

// A failed step: its number and the place in the program where the step was called.
class RunTimeError : public std::runtime_error {
 public:
  explicit RunTimeError(std::uint8_t number, ErrorSite where = ErrorSite::here());

  std::uint8_t number() const { return number_; }
  // The place as four hex digits, a colon and four hex digits; fixed for a given build.
  std::string address() const;

 private:
  std::uint8_t number_;
  std::uint32_t place_;
};

// Raises error `number` as a step of the caller at `where`.
[[noreturn]] void raise_error(std::uint8_t number, ErrorSite where = ErrorSite::here());

}  // namespace codemend
