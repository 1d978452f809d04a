// Writes the editor's databases through our engine: the master standards
// databases (seghead, segdetl, elehead, eledetl, comhead, comdetl) and the
// master hierarchy database "qdv" of a standard and version, and a user
// hierarchy database.
//
// This library calls the engine but links no build of it: the program or
// test that uses it links either `engine` or `engine_editor` (the file
// format is the same).  The engine must be initialised (any node size that
// holds the keys; the editor's 512-byte nodes do).
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/suite_data.h"

namespace suite_writer {

// Creates (replacing existing files) the master databases of the pair under
// `standards_root` (ending in '/'): <root><standard>/<version>/<base>.dat/.idx,
// leaving out the bases the pair omits.  0, or the first engine error with
// a message in *error.
COUNT write_standard_version(const std::string& standards_root, const suite_data::StandardVersion& pair,
                             std::string* error);

// Creates (replacing) the hierarchy database `path` (without extension)
// holding the hierarchies, each in the order and numbering of a save.
COUNT write_user_hierarchies(const std::string& path, const std::vector<suite_data::UserHierarchy>& hierarchies,
                             std::string* error);

// The editor's part of the demo suite from the project's data directory
// (tools/data/): the standards tree dir/dbms/ with every standards file of
// data/standards/ and the user hierarchy database dir/working/uqdv from
// data/user_hierarchies.txt.  0, or nonzero with a message in *error.
int write_demo_hierarchies(const std::string& dir, const std::string& data_dir, std::string* error);

}  // namespace suite_writer
