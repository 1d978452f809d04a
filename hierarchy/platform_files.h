// File-system helpers of the editor's storage.  The suite's files were named
// without regard to case; on this platform a presence test or an open of an
// existing file resolves the last path component without regard to case when
// no exact match exists and exactly one entry matches.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace platform_files {

// The path of the existing entry that `path` names, resolving its last
// component without regard to case; empty when there is none (or more than
// one case-insensitive match and no exact one).
std::string resolve_existing(const std::string& path);

bool exists(const std::string& path);

// Opens an existing file for reading in binary mode (the readers accept both
// line endings), resolving its name as above; nullptr when there is none.
std::FILE* open_for_reading(const std::string& path);

// Names of the sub-directories of `directory`, sorted bytewise; entries whose
// names begin with '.' are left out.  `ok` tells whether the directory could
// be listed at all.
std::vector<std::string> list_subdirectories(const std::string& directory, bool* ok);

// Reads one line into `line` without its LF or CR LF ending; false at the end
// of the file.
bool read_line(std::FILE* file, std::string& line);

}  // namespace platform_files
