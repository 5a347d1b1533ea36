// The replacement selection dialogue: the level key, up to five code pairs, continue or quit.
#pragma once

#include "console/console.h"
#include "records/pass.h"
#include "records/record_file.h"

namespace codemend {

// Asks for the selection; on Q or q closes the file and ends the program instead.
ReplacementSelection select_replacements(Console& console, RecordFile& file);

}  // namespace codemend
