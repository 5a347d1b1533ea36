// The Linux name form of a data path typed in code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace codemend {

// A typed data path in the form this file system names it, or the number of the run-time
// error that the path itself raises (then `name` is empty).
struct DataFileName {
  std::string name;
  std::uint8_t error = 0;
};

// The Linux name of a data path typed in code page 437: "\" separates directories, letters from
// 128 up become UTF-8 when `utf8_names`; a control character gives error 64, a drive letter 68.
DataFileName linux_name_of(std::string_view path, bool utf8_names);

// The directory part of a Linux name, with its final slash ("" for the current directory).
std::string directory_of(const std::string& name);

// Whether a path names a character device of the old system ("KYBD:", "COM1:" and the like).
bool names_device(std::string_view path);

// Whether two file names differ at most in the case of their ASCII letters.
bool same_name_but_case(std::string_view a, std::string_view b);

}  // namespace codemend
