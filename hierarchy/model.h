// The in-memory hierarchy: one header, its segments (records of a flat
// file), and each segment's elements (fields), where a composite element
// carries its components as elements of their own.
//
// Ownership: the header is a root block of the tree memory; every segment,
// element, component, growable array and text of the hierarchy is allocated
// under it, so releasing the header releases the whole hierarchy.  A
// segment's qualifier list belongs to that segment.  The records are plain
// data (zero-filled blocks); their fixed-width texts hold at most their width
// minus one characters and a NUL.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "toolkit/xi.h"

struct hierarchy_element {
    char* name;                    // standard id, "literal" with its quotes, %variable or field name
    char description[81];
    char element_class;            // 'D' data element, 'V' system variable, 'L' literal
    char requirement;              // 'M', 'O' or 'I' ('C' is held as 'O')
    char min_length[7];            // decimal text
    char max_length[10];           // decimal text
    char data_type[3];             // code of the data type table, "C" for a composite
    char justification;            // 'L', 'R' or 'Z'
    COUNT edi_position;            // position in the segment (0 = tag) or in the composite
    COUNT start_column;            // flat file, counted from 1
    COUNT end_column;
    COUNT component_count;
    COUNT component_capacity;
    hierarchy_element** components;
    COUNT button_cid;              // 1500 + index while a list shows the item
    XI_OBJ button;
    COUNT button_key;
    char* edit_string;             // none = nullptr
    char* default_value;           // none = nullptr
};

struct hierarchy_segment {
    char name[15];
    char description[81];
    char requirement;              // 'M', 'O' or 'I'; 'C' is held as 'O'
    COUNT button_cid;
    XI_OBJ button;
    COUNT position_key;            // 7 + 8 x index while the segment window is open
    COUNT loop_start;              // 1 when a loop starts here
    COUNT loop_end;                // 1 when at least one loop ends here
    COUNT loop_first[21];          // by level 1..20: start segment of the loop ending here
    COUNT loop_last[21];           // by level 1..20: this segment; > 0 marks the level as used
    LONG loop_repeat;              // on a loop start: the loop's maximum repeat, -1 unbounded
    COUNT repeat_min;
    LONG repeat_max;               // -1 unbounded
    COUNT depth;                   // looping depth
    char record_sequence[6];       // sequence text of the stored segment record
    COUNT element_count;
    COUNT element_capacity;
    hierarchy_element** elements;
    COUNT include_default;
    COUNT qualifier_element;       // -1 when the loop starting here is not qualified
    COUNT qualifier_count;
    COUNT qualifier_capacity;
    char** qualifier_values;       // NULL-terminated list kept by append_string_to_list
};

struct hierarchy_header {
    char name[36];
    char description[81];
    char format_type;              // 'E' EDI, 'F' flat file, 0 until the header dialog sets it
    char format_delimiter[2];
    char transaction_set_id[11];
    char standard_letter;          // 'X' X12, 'E' EDIFACT, 'U' UCS
    char version[14];
    char functional_group_id[11];
    char envelope_designator[2];
    char queue_file[21];
    char destination[31];
    unsigned char reserved_byte;   // byte 168 of the stored header record, kept as read
    hierarchy_segment** segments;  // count and capacity: segment_count, segment_capacity
};

// Editor state shared by every part of the editor.
extern hierarchy_header* current_hierarchy;
extern COUNT segment_count;
extern COUNT segment_capacity;
extern COUNT current_segment;     // -1 none; the number selected while multi_select
extern COUNT current_element;
extern COUNT current_component;
extern COUNT multi_select;
extern COUNT hierarchy_modified;
extern COUNT hierarchy_origin;    // 1 loaded or reloaded, 2 new, 3 new from a master hierarchy
extern char current_standard[14];
extern char current_version[14];

enum : COUNT {
    HIERARCHY_ORIGIN_LOADED = 1,
    HIERARCHY_ORIGIN_NEW = 2,
    HIERARCHY_ORIGIN_MASTER = 3,
};

// The most segments, elements per segment and components per composite the
// model holds: the counts are 16-bit and list positions are 7 + 8 x index.
constexpr COUNT kMaxModelEntries = 4000;

// Allocation of the model's records and texts.
hierarchy_header* new_hierarchy_header();            // a root block; not made current
hierarchy_segment* new_hierarchy_segment(hierarchy_header* header);
hierarchy_element* new_hierarchy_element(void* parent);
char* copy_hierarchy_text(hierarchy_header* header, const char* text);  // under the header
// Closes a hierarchy: releases the header and everything under it.
void release_hierarchy(hierarchy_header* header);

// Node operations on current_hierarchy.  None checks its index: callers pass
// 0..count for an insertion and 0..count-1 for a removal.
void append_segment_node(hierarchy_segment* segment);
void insert_segment_node(hierarchy_segment* segment, COUNT index);
void remove_segment_node(COUNT index);
void append_element_node(COUNT segment_index, hierarchy_element* element);
void insert_element_node(hierarchy_element* element, COUNT index);   // segment current_segment
void remove_element_node(COUNT index);                               // segment current_segment
void append_component_node(hierarchy_element* composite, hierarchy_element* component);
void insert_component_node(hierarchy_element* composite, hierarchy_element* component, COUNT index);
void remove_component_node(hierarchy_element* composite, COUNT index);

// Called by remove_element_node before a composite is removed, so that the
// composite window can close itself; set by the editor's composite window.
extern void (*composite_window_close_hook)();

// Keeps a NULL-terminated list of texts: grows by 10 when the capacity is 0
// or equals count + 5 (first block under `owner`, none = a root of its own),
// copies the text under the list's block, and keeps at least four spare
// NULL entries after the last text.
void append_string_to_list(char*** list, const char* text, COUNT* capacity, COUNT* count, void* owner);

// An element is a composite when its data type begins with 'C'.
int is_composite(const hierarchy_element* element);
// 1 for the numeric data types R, N0, N1, N2, N4, N6 and N.
int is_numeric_type(const char* code);
// Recomputes a composite's lengths from its components: minimum = sum of the
// mandatory components' minimums, maximum = sum of all maximums.
void sum_composite_lengths(COUNT segment_index, COUNT element_index);
void sum_composite_lengths_of(hierarchy_element* composite);

// Resets the editor state to "no hierarchy open" (does not release anything).
void reset_editor_state();
