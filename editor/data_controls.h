// The data controls window (Append, Delete, Insert, back to the segments,
// Header) and the operations that change the element list of the current
// segment and the component list of the composite shown in the composite
// window, keeping the list buttons, EDI positions and columns consistent.
#pragma once

#include "engine/engine.h"
#include "toolkit/xi.h"

enum : int16_t {
    kDataControlsCid = 120,
    DC_FORM = 121,
    DC_HEADER = 122,
    DC_APPEND = 123,
    DC_DELETE = 124,
    DC_INSERT = 125,
    DC_BACK = 128,
};

void build_data_controls_window();
void data_controls_event(XI_OBJ itf, XI_EVENT* ev);
void data_controls_button(XI_OBJ button);
// Sets a data controls button's attributes (visible, enabled when `enabled`).
void set_data_control(int16_t cid, bool enabled);

// Elements of current_segment.  The name is a "literal" in double quotes, a
// %system variable or a standard element id.  `row` is the list row of `index`.
void append_element(const char* name, const char* description);
void insert_element(const char* name, const char* description, COUNT index, COUNT row);
void delete_selected_data_items();
void delete_element_at(COUNT index, COUNT row);
// Components of the composite shown in the composite window.
void append_component(const char* name, const char* description);
void insert_component(const char* name, const char* description, COUNT index, COUNT row);
void delete_component_at(COUNT index, COUNT row);

void assign_element_edi_position(COUNT index);
void assign_component_edi_position(COUNT index);

// The list row of an index: 4 + 8 x index form units.
constexpr COUNT list_row_of(COUNT index) { return static_cast<COUNT>(4 + 8 * index); }
