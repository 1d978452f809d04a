// The hierarchy windows that the application shell opens: the segment side
// (segment window, its controls and attribute windows, loops), the data side
// (data, data controls, data attribute and composite windows), the header
// dialog, and the segment and element operations the pick dialogs call.
#pragma once

#include <cstddef>

#include "engine/engine.h"
#include "hierarchy/model.h"
#include "toolkit/gui.h"

// Builds the segment side for current_hierarchy: segment buttons, loop keys
// (convert_loop_indexes), nested qualifier check, loop drawing, and a
// checkpoint.
void open_segment_window();

// Index of the first segment whose position key equals the key, or
// segment_count when none does.
COUNT segment_index_of_key(COUNT position_key);

// 1 while the loop marks of current_hierarchy's segments hold position keys
// (the segment window has converted them), 0 while they hold the segment
// indexes the loaders wrote.  The checkpoint writer and the save read loops
// through loop_segment_index.
extern COUNT loops_in_key_form;
// The segment index a loop mark (loop_first / loop_last entry) names.
COUNT loop_segment_index(COUNT mark);

// The label of an element's (component index -1) or a component's button.
void format_item_label(COUNT element_index, COUNT component_index, char* label_out, size_t size);

// Segment rows: append at the end, or insert at an index (Part of the
// segment controls window).
void append_segment(const char* name, const char* description);
void insert_segment(const char* name, const char* description, COUNT index, COUNT position_key);

// Elements, fields and components: append at the end of the data window
// (or composite window), or insert before an index.
void append_element(const char* name, const char* description);
void insert_element(const char* name, const char* description, COUNT index, COUNT position_key);
void append_component(const char* name, const char* description);
void insert_component(const char* name, const char* description, COUNT index, COUNT position_key);

// Import and export of hierarchies through import/export database files.
void import_hierarchies(const char* path_without_extension);
void open_export_dialog(gui_file_spec* spec, const char* kept_title);

// The header information dialog: mode 1 from the segment side, 2 from the
// data side, 3 for a new hierarchy.
void open_header_dialog(COUNT mode);
