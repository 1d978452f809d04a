// The segment controls window: Loop Ctrl, Append, Delete, Insert, "%ss"
// (the data window of the selected segment) and Header, above the segment
// window; and the row operations that add and remove segment rows while
// keeping buttons, control ids, position keys and loop keys consistent.
//
// append_segment and insert_segment are declared in editor/segment_side.h
// (the segment pick dialog calls them).
#pragma once

#include "engine/engine.h"
#include "hierarchy/model.h"
#include "toolkit/xi.h"

constexpr int16_t kSegmentControlsCid = 120;
enum : int16_t {
    SEG_CTRL_FORM = 121,
    SEG_CTRL_HEADER = 122,
    SEG_CTRL_APPEND = 123,
    SEG_CTRL_DELETE = 124,
    SEG_CTRL_INSERT = 125,
    SEG_CTRL_ELEMENTS = 126,
    SEG_CTRL_LOOP = 127,
};

XI_OBJ segment_controls_itf();
// The button of a control id (the five changeable ones and Header).
XI_OBJ segment_control(int16_t cid);
// Sets one control on (visible and enabled) or off (visible, disabled).
void set_segment_control(int16_t cid, bool on);

void open_segment_controls();
void segment_controls_event(XI_OBJ itf, XI_EVENT* ev);
void segment_control_button(int16_t cid);
void delete_selected_segments();
int loop_fully_selected(COUNT a);
// Removes row a with its button; the rows below move up.  The caller erases
// and redraws the loops and renumbers their levels.
void remove_segment_row(COUNT a, COUNT top);
// Moves rows from the last down to `from` one row lower, moving the loop
// keys with them (the room for an inserted or pasted row at `from`).
void move_segment_rows_down(COUNT from, COUNT top, bool erase_per_row);
// A new segment as append and insert make it.
hierarchy_segment* make_new_segment(const char* name, const char* description);

