// The run of the program: the data-path dialogue, the selection, the two passes, the ends.
#pragma once

#include <string>

#include "console/console.h"
#include "records/directory_lock.h"
#include "records/file_system.h"
#include "records/record_file.h"

namespace codemend {

// Runs the program once, from the first screen to its end; returns the exit status.
int run_program(Console& console, FileSystem& file_system);

// Asks for the data directory until indiv2.dat there holds data; returns the DataPath,
// with the individual file open as file number 1 and its directory locked.
std::string ask_data_path(Console& console, RecordFile& file, DirectoryLock& lock);

}  // namespace codemend
