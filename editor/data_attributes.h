// The data attribute window: shows and edits the attributes of the element
// selected in the data window or of the component selected in the composite
// window, and checks every typed value.
#pragma once

#include "engine/engine.h"
#include "hierarchy/model.h"
#include "toolkit/xi.h"

// Control ids.
enum : int16_t {
    kDataAttributesCid = 250,
    DA_FORM = 251,
    DA_BACKGROUND = 252,
    DA_LINE_TOP = 253,
    DA_LINE_BOTTOM = 254,
    DA_DESCRIPTION_LABEL = 255,
    DA_DESCRIPTION = 256,
    DA_REQ_LABEL = 257,
    DA_REQ = 258,
    DA_TYPE_LABEL = 260,
    DA_TYPE = 261,
    DA_POSITION_LABEL = 262,
    DA_POSITION = 263,
    DA_MIN_LABEL = 264,      // "Length Min" (EDI) or "Start Col" (flat file)
    DA_MIN = 265,
    DA_MAX_LABEL = 266,      // "Length Max" (EDI) or "End Col" (flat file)
    DA_MAX = 267,
    DA_START = 268,
    DA_END = 269,
    DA_JUSTIFICATION_LABEL = 270,
    DA_JUSTIFICATION = 271,
    DA_SIMPLE = 272,
    DA_COMPOSITE = 273,
    DA_EDIT_LABEL = 274,
    DA_EDIT = 275,
    DA_NAME_LABEL = 277,
    DA_NAME = 278,
    DA_DEFAULT_LABEL = 279,
    DA_DEFAULT = 280,
};

// Pick-list event codes of the attribute windows.
enum : int16_t {
    PICK_SEGMENT_REQUIREMENT = 0,
    PICK_DATA_TYPE = 5,
    PICK_JUSTIFICATION = 6,
    PICK_DATA_REQUIREMENT = 7,
};

// Marks of the window (signed 16-bit): the Description or the Data Name was
// edited since it was filled; a pick list of the window is open.
extern COUNT description_mark;
extern COUNT name_mark;
extern COUNT requirement_pick_mark;
extern COUNT type_pick_mark;
extern COUNT justification_pick_mark;

void build_data_attributes_window();
void data_attributes_event(XI_OBJ itf, XI_EVENT* ev);
// Fills the window from element a (or its component b), or clears and
// disables it with a = -1.
void show_data_attributes(COUNT element_index, COUNT component_index);
void attribute_button_pressed(XI_OBJ button);
// Owner callback of the attribute windows' pick lists (event codes above).
void attribute_pick_chosen(XI_OBJ itf, XI_EVENT* ev);
// The segment attribute window's requirement choice (event code 0) is handed
// to this handler when it is set.
extern void (*segment_requirement_chosen_hook)(XI_OBJ itf, XI_EVENT* ev);

void apply_data_name();
int check_edi_position();
int check_length_min();
int check_length_max();
int check_columns();
int check_edit_string();
void apply_default_data(COUNT element_index, COUNT component_index);

// The data attribute window's field of that cid (none while it is not built).
XI_OBJ data_attribute_field(int16_t cid);
// 1 when the field's text differs from what the window last showed for the
// item (a pending edit).
int data_field_edited(int16_t cid);
