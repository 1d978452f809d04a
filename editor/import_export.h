// Import and export of hierarchies through import/export files: database
// file pairs (".DAT"/".IDX" in the engine's format) holding byte-for-byte
// copies of user hierarchy records under one key of name and sequence.
//
// The task window's Import and Export commands choose the file, change into
// its directory and refuse the suite's reserved names; then they call
// import_hierarchies or open_export_dialog.
#pragma once

#include <string>

#include "engine/engine.h"
#include "toolkit/gui.h"

// The "Export Hierarchy" dialog for the chosen file; the task title is set
// back to kept_title when the dialog is left.
void open_export_dialog(gui_file_spec* spec, const char* kept_title);

// Copies the stored user hierarchy `name` into the import/export file that
// `spec` names (created when the pair does not exist).
void export_hierarchy(const char* name, const gui_file_spec* spec);

// Copies every hierarchy of the import/export file (path without its
// extension) into the user hierarchy database and reports how many.
void import_hierarchies(const char* path_without_extension);

// The import/export file's name without its extension: a trailing ".DAT" (in
// any case) is cut off; any other name is used whole.
std::string port_file_base_name(const char* chosen_name);
