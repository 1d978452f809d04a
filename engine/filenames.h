// File-name comparison of open files and the data-path prefix of relative
// names.  The report program's build compares names exactly and uses them as
// given; the editor's build behaves as its own section in filenames.cpp says.
#pragma once

#include "engine/engine.h"

// 0 when both are the same file name, nonzero otherwise.
NINT compare_file_names(const char* first, const char* second);
// Puts the configured data directory in front of a relative name in place
// (a buffer of CT_NAME_MAX + 1 bytes, like a control block's name): 0, or 139
// when the result would be longer than CT_NAME_MAX (the name stays as it is).
COUNT prefix_data_path(char* name);
