// Reading hierarchies into the model: a user hierarchy from the user
// hierarchy database, the segments and loops of a master hierarchy, and the
// elements and composites that the standards databases define.
#pragma once

#include "engine/engine.h"
#include "hierarchy/model.h"

// ---- User hierarchy (the open user_hierarchy_file_set) ------------------------
// Loads all segments, loops, elements, components and qualifiers of
// current_hierarchy.  Failures are reported; what was read stays.
void load_user_hierarchy();
// Reads the records that follow segment i's own record; the last engine result.
COUNT load_segment_records(COUNT segment_index);
// Reads the component records that follow a composite's data record.
COUNT load_component_records(hierarchy_element* composite, COUNT component_count);

// ---- Loops ----------------------------------------------------------------------
// Reads the loop records of current_hierarchy through index `key3` (the
// set of name + "04" + 'S') and marks the segments by index.  Records whose
// segment indexes or level are out of range are skipped and reported.
void load_loop_records(COUNT key3);

// ---- Master hierarchies and standards definitions ---------------------------------
// Segments and loops of the master hierarchy named like current_hierarchy,
// from the open master_hierarchy_file_set (EDI hierarchies only).
void load_master_segments();
// The elements of segment i from the standard's segment detail records (the
// tag element first); 0 or an engine error.
COUNT build_segment_elements(COUNT segment_index);
// A composite's description and components from the composite databases.
COUNT load_composite_components(hierarchy_element* composite);
// Element constructors; the element under `parent`, its texts under the header.
hierarchy_element* make_element_from_standard(const char* id, char requirement, void* parent);
hierarchy_element* make_literal_element(const char* quoted_text, void* parent);
hierarchy_element* make_system_variable_element(const char* name, void* parent);
// 1 when the id names a composite of the master composite database.
int is_master_composite(const char* id);

// The built-in system variables, in search and display order; the table ends
// with an empty row, the display list with NULL.
struct system_variable {
    const char* name;
    const char* requirement;
    const char* data_type;
    const char* min_length;
    const char* max_length;
};
extern const system_variable system_variable_table[];
extern const char* const system_variable_display_list[];
