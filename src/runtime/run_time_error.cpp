/*
 * Turns an error number and a call site into an exception carrying a message and a short address.
 * raise_error throws a RunTimeError, whose constructor looks up the text in the catalogue and
 * hashes the site once; address formats that stored hash on request.
 */
#include "runtime/run_time_error.h"

#include <array>
#include <cstdio>
#include <utility>

namespace codemend {
namespace {

// The text views a string literal, so error_text can return it without any lifetime concern.
struct CatalogueEntry {
  std::uint8_t number;
  std::string_view text;
};

// The catalogue: every number a step can raise, with the text the report shows.
constexpr std::array kCatalogue{
    CatalogueEntry{kIllegalFunctionCall, "Illegal function call"},
    CatalogueEntry{kOverflow, "Overflow"},
    CatalogueEntry{kOutOfMemory, "Out of memory"},
    CatalogueEntry{kTypeMismatch, "Type mismatch"},
    CatalogueEntry{kDeviceFault, "Device fault"},
    CatalogueEntry{kBadFileNameOrNumber, "Bad file name or number"},
    CatalogueEntry{kFileAlreadyOpen, "File already open"},
    CatalogueEntry{kDeviceIoError, "Device I/O error"},
    CatalogueEntry{kDiskFull, "Disk full"},
    CatalogueEntry{kInputPastEndOfFile, "Input past end of file"},
    CatalogueEntry{kBadRecordNumber, "Bad record number"},
    CatalogueEntry{kBadFileName, "Bad file name"},
    CatalogueEntry{kTooManyFiles, "Too many files"},
    CatalogueEntry{kDeviceUnavailable, "Device unavailable"},
    CatalogueEntry{kPermissionDenied, "Permission denied"},
    CatalogueEntry{kDiskNotReady, "Disk not ready"},
    CatalogueEntry{kDiskMediaError, "Disk-media error"},
    CatalogueEntry{kPathFileAccessError, "Path/File access error"},
    CatalogueEntry{kPathNotFound, "Path not found"},
    CatalogueEntry{kUnprintableError, "Unprintable error"},
};

// FNV-1a over the file's base name and the line: stable across builds of the same source.
std::uint32_t place_of(const ErrorSite& where) {
  std::string_view file = where.file_name();
  // Dropping the directories keeps the hash the same wherever the source tree sits; a name without
  // a slash is used whole.
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 16777619u; };
  for (char c : file) mix(static_cast<unsigned char>(c));
  for (std::uint32_t line = where.line(); line != 0; line >>= 8) mix(line & 0xFF);
  return hash;
}

}  // namespace

std::string_view error_text(std::uint8_t number) {
  for (const auto& entry : kCatalogue)
    if (entry.number == number) return entry.text;
  return "Unprintable error";
}

// std::runtime_error has no constructor for a string_view, hence the std::string; what() then
// returns the catalogue text.
RunTimeError::RunTimeError(std::uint8_t number, ErrorSite where)
    : std::runtime_error(std::string(error_text(number))), number_(number), place_(place_of(where)) {}

std::string RunTimeError::address() const {
  // Exactly four digits, a colon, four digits and the terminating null: 0x0012ABCD gives
  // 0012:ABCD.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(place_ >> 16),
                static_cast<unsigned>(place_ & 0xFFFF));
  return text;
}

// Passes the site on explicitly, since the constructor's default argument would name this line
// instead of the caller's.
void raise_error(std::uint8_t number, ErrorSite where) { throw RunTimeError(number, where); }

}  // namespace codemend
